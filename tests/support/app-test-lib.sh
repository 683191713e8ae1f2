# Helpers for tests that start the built application (sourced by tests/app/*.sh).
# Every wait polls a condition with a time limit; nothing sleeps blindly.

set -u

: "${CANTREL_APP:?CANTREL_APP must name the built application}"
: "${CANTREL_SETTINGS_TOOL:?CANTREL_SETTINGS_TOOL must name the built settings tool}"

cantrel_fail() { echo "FAIL: $*" >&2; exit 1; }

# wait_for SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds.
wait_for() {
    local limit=$1; shift
    local deadline=$(( $(date +%s%N) + limit * 1000000000 ))
    until "$@" >/dev/null 2>&1; do
        [ "$(date +%s%N)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# A fresh HOME so the test never sees or touches the user's settings.
cantrel_fresh_home() {
    CANTREL_TEST_HOME=$(mktemp -d "${TMPDIR:-/tmp}/cantrel-home.XXXXXX")
    export HOME="$CANTREL_TEST_HOME"
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_RUNTIME_DIR="$HOME/runtime"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    # No stray sound server from the host session.
    unset PULSE_SERVER
    CANTREL_SETTINGS="$XDG_CONFIG_HOME/Cantrel Player.settings"
}

# Prints the id of the window titled "Cantrel Player"; fails while there is none.
cantrel_window_id() {
    local id
    id=$(xdotool search --onlyvisible --name '^Cantrel Player$' 2>/dev/null | head -1)
    [ -n "$id" ] && echo "$id"
}

# Prints the decoded processor-state XML held in the settings file's "filterState".
cantrel_decoded_filter_state() {
    "$CANTREL_SETTINGS_TOOL" state "${1:-$CANTREL_SETTINGS}"
}

# Clicks the close button that the toolkit draws at the right of the window's title bar.
cantrel_click_close_button() {
    local wid=$1
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove --sync $((X + WIDTH - 14)) $((Y + 12)) click 1
}

# Saves a screenshot of the whole screen where CI keeps artifacts.
cantrel_screenshot() {
    local name=$1
    local dir="${CANTREL_BUILD_DIR:-.}/artifacts"
    mkdir -p "$dir"
    import -window root "$dir/$name.png" 2>/dev/null || true
}
