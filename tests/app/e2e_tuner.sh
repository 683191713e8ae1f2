#!/usr/bin/env bash
# Tuning up: the TUNER tab opens the tray and an input; with a 445 Hz tone on
# the input the tuner shows A4 about 19.6 cents sharp; its Close button
# closes the tray and lets go of the input.
source "$CANTREL_SOURCE_DIR/tests/support/e2e-musician-lib.sh"
e2e_ensure_display "$@"
e2e_begin
sox -n -r 48000 -c 2 -b 16 "$E2E_WORK/a445.wav" synth 40 sine 445 gain -8
e2e_start_app
closed_height=$(e2e_window_height)

app_records() { pactl list short source-outputs | grep -q .; }
! app_records || e2e_check_failed "the application records from the input while the tuner tray is closed"

tone_pid=$(paced_sound_server_play_into_input_background "$E2E_WORK/a445.wav")
trap 'kill $tone_pid 2>/dev/null; e2e_cleanup' EXIT

e2e_log "opening the tuner tray"
e2e_click $E2E_TUNER_TAB
tray_open() { (( $(e2e_window_height) >= closed_height + 252 )); }
e2e_wait_for 10 tray_open || e2e_fail "the TUNER tab did not grow the window by the tray's 252 pixels"
e2e_locate_editor
e2e_wait_for 10 app_records || e2e_check_failed "opening the tuner tray opened no input"

# +19.6 cents lights segment 35 alone, in the band colour of 18..32 cents.
e2e_check_gauge_reads 35 35 efb43a "about +19.6 cents for a 445 Hz input"
e2e_screenshot "1_tuner_open_445Hz"

e2e_log "closing the tuner tray with its Close button"
e2e_click 800 742 64 28
tray_closed() { (( $(e2e_window_height) == closed_height )); }
e2e_wait_for 10 tray_closed || e2e_check_failed "the tuner's Close button did not shrink the window back"
e2e_wait_for 10 bash -c '! pactl list short source-outputs | grep -q .' \
    || e2e_check_failed "closing the tuner tray did not let go of the input"
e2e_locate_editor
e2e_screenshot "2_tuner_closed"

e2e_close_app
e2e_finish
