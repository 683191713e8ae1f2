#!/usr/bin/env bash
# Closing the window while a dialog is open quits and saves, as the quit
# request does: once with the "Audio/MIDI Settings" dialog open, once with
# the file chooser of "Load a saved state..." open. Works with and without a
# window manager.
source "$(dirname "$0")/../support/app-test-lib.sh"

[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }

cantrel_fresh_home
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$CANTREL_TEST_HOME"' EXIT

# The toolkit hands its file choosers to zenity or kdialog when `which` finds
# them; the test drives the toolkit's own.
mkdir -p "$HOME/tools"
cat >"$HOME/tools/which" <<'WHICH'
#!/bin/sh
case "$1" in zenity|kdialog) exit 1 ;; esac
exec /usr/bin/which "$@"
WHICH
chmod +x "$HOME/tools/which"

window_shown() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 | grep .; }

# Opens the title bar's "Options" menu and picks its item at the given row
# (the menu opens at the pointer; rows are 22 pixels high below a 2-pixel
# border, and a separator is 10 pixels high).
choose_option() {
    local wid=$1 offset=$2
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove --sync $((X + 30)) $((Y + 14)) click 1
    sleep 0.5
    xdotool mousemove --sync $((X + 30 + 40)) $((Y + 14 + offset)) click 1
}

check_close_quits_with() {
    local title=$1 offset=$2 shot=$3
    rm -f "$CANTREL_SETTINGS"
    PATH="$HOME/tools:$PATH" "$CANTREL_APP" >>"$HOME/app.log" 2>&1 &
    pid=$!
    wait_for 30 cantrel_window_id || cantrel_fail "no window titled 'Cantrel Player'"
    local wid
    wid=$(cantrel_window_id)
    wait_for 10 xdotool getwindowgeometry "$wid" || cantrel_fail "window has no geometry"
    # The start-up writes the settings; the state is saved only by a quit.
    wait_for 10 test -f "$CANTREL_SETTINGS" || cantrel_fail "no settings written at start"
    if grep -q 'name="filterState"' "$CANTREL_SETTINGS"; then cantrel_fail "state saved before any quit"; fi

    local attempt
    for attempt in 1 2 3; do
        choose_option "$wid" "$offset"
        wait_for 5 window_shown "$title" && break
        xdotool key Escape
    done
    window_shown "$title" >/dev/null || { cantrel_screenshot "${shot}_missing"; cantrel_fail "no window \"$title\" opened"; }
    cantrel_screenshot "$shot"

    for attempt in 1 2 3 4 5; do
        cantrel_click_close_button "$wid"
        wait_for 5 bash -c "! kill -0 $pid" && break
    done
    kill -0 "$pid" 2>/dev/null && { cantrel_screenshot "${shot}_still_running"; cantrel_fail "closing the window with \"$title\" open did not quit"; }
    wait "$pid"
    local status=$?
    pid=""
    [ "$status" -eq 0 ] || cantrel_fail "application exited with $status after closing with \"$title\" open"
    cantrel_decoded_filter_state | grep -q '<PARAMETERS' || cantrel_fail "state not saved when closing with \"$title\" open"
}

check_close_quits_with "Audio/MIDI Settings" 12 close_with_audio_settings
check_close_quits_with "Load a saved state" 68 close_with_state_chooser

echo "PASS"
