# Shared by the tests/app/sound_*.sh application tests (sourced).

# Re-runs the calling script on a private desktop (X server and window
# manager) when there is no display.
sound_app_ensure_display() {
    if [[ -z "${DISPLAY-}" ]]; then
        CANTREL_TEST_SCREEN=1280x1024x24 exec bash "${BASH_SOURCE[0]%/*}/desktop.sh" run -- bash "$0" "$@"
    fi
}

# Polls a command until it succeeds or the time limit (seconds) runs out.
sound_app_wait_for() {
    local limit=$1; shift
    local deadline=$(( $(date +%s%N) + limit * 1000000000 ))
    until "$@" >/dev/null 2>&1; do
        (( $(date +%s%N) < deadline )) || return 1
        sleep 0.1
    done
}

sound_app_window_shown() {
    xdotool search --onlyvisible --name '^Cantrel Player$' | grep -q .
}

sound_app_start() {
    "$CANTREL_APP" >"$SOUND_APP_LOG" 2>&1 &
    SOUND_APP_PID=$!
}

sound_app_running() {
    kill -0 "$SOUND_APP_PID" 2>/dev/null
}

sound_app_stop() {
    if [[ -n "${SOUND_APP_PID-}" ]] && sound_app_running; then
        kill -TERM "$SOUND_APP_PID" 2>/dev/null
        sound_app_wait_for 10 bash -c "! kill -0 $SOUND_APP_PID" || kill -KILL "$SOUND_APP_PID" 2>/dev/null
        wait "$SOUND_APP_PID" 2>/dev/null
    fi
    SOUND_APP_PID=""
}
