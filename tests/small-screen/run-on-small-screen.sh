#!/usr/bin/env bash
# Runs the command on a private X screen of the given size (WIDTHxHEIGHT, e.g.
# 1440x900 as on a laptop) managed by openbox, and answers the command's exit
# status. Usage: run-on-small-screen.sh [OPTIONS] SIZE COMMAND...
#   --openbox-config RC.XML  openbox reads that configuration instead of its
#                            default (e.g. one with margins at the screen's edges)
#   --late-window-manager    openbox runs at a low CPU priority: on a busy
#                            machine it then answers the windows' requests late,
#                            as a window manager does on a loaded desktop
set -u

openbox_config=()
openbox_nice=()
while [[ "${1-}" == --* ]]; do
    case "$1" in
        --openbox-config) openbox_config=(--config-file "$(realpath "${2:?openbox configuration file}")"); shift 2 ;;
        --late-window-manager) openbox_nice=(nice -n 10); shift ;;
        *) echo "run-on-small-screen.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

size=${1:?screen size WIDTHxHEIGHT}
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/cantrel-small-screen-XXXXXX")
xvfb_pid=""
wm_pid=""
cleanup() {
    [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display number itself and writes it to fd 3, so
# servers started side by side never collide.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
done
if [[ ! -s "$work/display" ]]; then
    echo "Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

# Openbox has taken the screen once it names its check window on the root
# (read with xprop where x11-utils is installed; otherwise give it two seconds).
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
# On a busy machine openbox now and then fails to open a display that has
# only just come up; it is started again rather than failing the tests.
start_openbox() {
    "${openbox_nice[@]}" openbox --sm-disable "${openbox_config[@]}" >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    if ! command -v xprop >/dev/null; then
        sleep 2
        return 0
    fi
    for _ in $(seq 100); do
        wm_ready && return 0
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.1
    done
    wm_ready
}
started=0
for attempt in 1 2 3; do
    if start_openbox; then
        started=1
        break
    fi
    kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    echo "openbox did not start (attempt $attempt):" >&2
    cat "$work/openbox.log" >&2
    sleep 0.5
done
(( started )) || exit 1

"$@"
status=$?
exit "$status"
