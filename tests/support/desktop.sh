#!/usr/bin/env bash
# A desktop for the window tests: an X display with Debian's openbox managing
# the windows, as on a musician's machine. A bare X server gives no window the
# input focus by itself and places windows exactly where they ask, which hides
# faults that every real desktop shows.
#
#   desktop.sh run -- COMMAND...   runs COMMAND on a desktop: the current
#                                  display, or a private Xvfb when there is
#                                  none, with openbox started for the run when
#                                  no window manager is there yet.
#   desktop.sh start               starts openbox on $DISPLAY unless a window
#                                  manager runs there already; returns once it
#                                  manages windows. (A CTest fixture.)
#   desktop.sh stop                stops the openbox that `start` left running
#                                  on $DISPLAY. (The fixture's cleanup.)
#
# One window manager per display: a second `start` on the same display finds
# the first one there and leaves it alone.
set -u

DESKTOP_SCREEN="${CANTREL_TEST_SCREEN:-1600x1400x24}"

desktop_state_file() {
    local display=${DISPLAY//[^A-Za-z0-9]/_}
    echo "${TMPDIR:-/tmp}/cantrel-openbox-$(id -u)-$display.pid"
}

# Starts openbox; prints its pid when it manages the display, prints nothing
# when another window manager already does. Fails when openbox cannot start.
desktop_start_openbox() {
    command -v openbox >/dev/null || { echo "desktop.sh: openbox is not installed" >&2; return 1; }
    local work ready log pid
    work=$(mktemp -d "${TMPDIR:-/tmp}/cantrel-openbox.XXXXXX") || return 1
    ready="$work/ready"
    log="$work/openbox.log"
    # Its own HOME and XDG folders: openbox writes a session cache and reads a
    # user configuration, and neither may come from or go to the user's.
    HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" \
        setsid openbox --sm-disable --startup "touch '$ready'" </dev/null >"$log" 2>&1 &
    pid=$!
    local waited=0
    while [[ ! -e "$ready" ]]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null
            if grep -qi "already running" "$log"; then
                rm -rf "$work"
                return 0
            fi
            echo "desktop.sh: openbox did not start on $DISPLAY:" >&2
            cat "$log" >&2
            rm -rf "$work"
            return 1
        fi
        if (( waited >= 300 )); then  # 30 s
            echo "desktop.sh: openbox did not get ready on $DISPLAY within 30 s" >&2
            kill "$pid" 2>/dev/null
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    echo "$pid $work"
}

# Stops an openbox that this script started (pid and work folder as printed
# by desktop_start_openbox), checking that the pid is still that openbox.
desktop_stop_openbox() {
    local pid=$1 work=$2
    if [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == openbox ]]; then
        kill "$pid" 2>/dev/null
        local waited=0
        while kill -0 "$pid" 2>/dev/null && (( waited < 50 )); do
            sleep 0.1
            waited=$((waited + 1))
        done
        kill -KILL "$pid" 2>/dev/null
    fi
    [[ -n "$work" && -d "$work" ]] && rm -rf "$work"
    true
}

case "${1-}" in
    run)
        shift
        [[ "${1-}" == "--" ]] && shift
        (( $# > 0 )) || { echo "usage: desktop.sh run -- COMMAND..." >&2; exit 2; }
        if [[ -z "${DISPLAY-}" ]]; then
            exec xvfb-run -a -s "-screen 0 $DESKTOP_SCREEN" bash "$0" run -- "$@"
        fi
        started=$(desktop_start_openbox) || exit 1
        status=0
        "$@" || status=$?
        if [[ -n "$started" ]]; then
            desktop_stop_openbox $started
        fi
        exit "$status"
        ;;
    start)
        # Without a display, tests that need one make their own desktop.
        [[ -n "${DISPLAY-}" ]] || { echo "no display: nothing to manage"; exit 0; }
        started=$(desktop_start_openbox) || exit 1
        if [[ -n "$started" ]]; then
            echo "$started" >"$(desktop_state_file)"
            echo "openbox manages $DISPLAY"
        else
            echo "a window manager already manages $DISPLAY"
        fi
        ;;
    stop)
        [[ -n "${DISPLAY-}" ]] || exit 0
        state=$(desktop_state_file)
        if [[ -f "$state" ]]; then
            desktop_stop_openbox $(cat "$state")
            rm -f "$state"
            echo "openbox on $DISPLAY stopped"
        fi
        ;;
    *)
        echo "usage: desktop.sh run -- COMMAND... | start | stop" >&2
        exit 2
        ;;
esac
