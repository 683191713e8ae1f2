#!/usr/bin/env bash
# Starts the application in a fresh HOME, closes the window with its title-bar
# close button, and checks the exit code and the saved settings; then starts
# it without a display and stops it with SIGTERM, SIGINT and SIGHUP (the
# terminal it was started from closing).
source "$(dirname "$0")/../support/app-test-lib.sh"

[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }

cantrel_fresh_home
pid=""
# Never leave the application running or its temporary home behind.
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$CANTREL_TEST_HOME"' EXIT

"$CANTREL_APP" >"$HOME/app.log" 2>&1 &
pid=$!

wait_for 30 cantrel_window_id || cantrel_fail "no window titled 'Cantrel Player'"
wid=$(cantrel_window_id)
cantrel_screenshot app_lifecycle_started

# The close button only responds once the window is mapped and painted.
wait_for 10 xdotool getwindowgeometry "$wid" || cantrel_fail "window has no geometry"
for attempt in 1 2 3 4 5; do
    cantrel_click_close_button "$wid"
    wait_for 3 bash -c "! kill -0 $pid" && break
done

wait "$pid"
status=$?
[ "$status" -eq 0 ] || cantrel_fail "application exited with $status"
[ -f "$CANTREL_SETTINGS" ] || cantrel_fail "no settings file at $CANTREL_SETTINGS"
cantrel_decoded_filter_state | grep -q '<PARAMETERS' || cantrel_fail "filterState does not hold a PARAMETERS document"
grep -q 'name="windowX"' "$CANTREL_SETTINGS" || cantrel_fail "window position not saved"

# Without a display: a bare holder, stopped by each of the three quit signals.
for sig in TERM INT HUP; do
    rm -f "$CANTREL_SETTINGS"
    env -u DISPLAY "$CANTREL_APP" >"$HOME/app-headless.log" 2>&1 &
    pid=$!
    # Started once the processor exists: its reader thread ("Cantrel Player audio
    # reader", cut short by the kernel) runs beside the main thread.
    wait_for 30 bash -c "[ \$(grep -sx 'Cantrel Player *' /proc/$pid/task/*/comm | wc -l) -ge 2 ]" \
        || cantrel_fail "headless start created no processor"
    kill -"$sig" "$pid"
    wait_for 15 bash -c "! kill -0 $pid" || { kill -9 "$pid"; cantrel_fail "SIG$sig did not quit the headless application"; }
    wait "$pid"
    status=$?
    [ "$status" -eq 0 ] || cantrel_fail "headless application exited with $status after SIG$sig"
    cantrel_decoded_filter_state | grep -q '<PARAMETERS' || cantrel_fail "state not saved after SIG$sig"
done

echo "PASS"
