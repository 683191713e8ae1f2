#!/usr/bin/env bash
# The tuner tray opened or closed while the sound server is away: once the
# server is back, the application's input follows the tray as it is then.
# Opened during the outage, a 440 Hz tone on the input reads A4 in tune;
# closed during the outage, the application records nothing.
source "$CANTREL_SOURCE_DIR/tests/support/e2e-musician-lib.sh"
e2e_ensure_display "$@"
E2E_NAME=sound_server_restarts_tuner
e2e_begin
# The sound server's client library can deadlock when a capture stream's
# server dies while blocks come through shared memory: closing the dead
# device then never returns, on any version of the application. Blocks come
# through the socket here, so that what is tested is which streams open.
echo "enable-shm = no" >> "$HOME/.config/pulse/client.conf"
sox -n -r 48000 -c 2 -b 16 "$E2E_WORK/a440.wav" synth 60 sine 440 gain -8
tone_pid=""
trap 'kill $tone_pid 2>/dev/null; e2e_cleanup' EXIT

app_is_a_client() {
    pactl list sink-inputs 2>/dev/null | grep -q 'application.process.binary = "Cantrel Player"'
}
app_records() { pactl list short source-outputs 2>/dev/null | grep -q .; }
tray_open() { (( $(e2e_window_height) >= closed_height + 252 )); }
tray_closed() { (( $(e2e_window_height) == closed_height )); }

# Kills the server, waits $1 seconds, clicks ($2..) and waits for the tray to
# become $tray_state, then starts the server again and waits for the
# application's sound to reach it.
toggle_tray_while_server_is_away() {
    local pause=$1; shift
    paced_sound_server_kill_daemon || e2e_fail "the server did not end"
    sleep "$pause"
    e2e_locate_editor
    e2e_click "$@"
    e2e_wait_for 20 "tray_$tray_state" || e2e_fail "the click did not make the tray $tray_state while the server was away"
    e2e_locate_editor
    sleep 1
    paced_sound_server_restart || e2e_fail "the server did not start again"
    e2e_wait_for 15 app_is_a_client || e2e_fail "the application did not reach the restarted server within 15 s"
}

e2e_log "the tray opens while the server is away, after the device was found lost"
e2e_start_app
closed_height=$(e2e_window_height)
e2e_wait_for 20 app_is_a_client || e2e_fail "the application never reached the server"
! app_records || e2e_fail "the application records with the tray closed"
tray_state=open toggle_tray_while_server_is_away 2 $E2E_TUNER_TAB
tone_pid=$(paced_sound_server_play_into_input_background "$E2E_WORK/a440.wav")
e2e_wait_for 10 app_records || e2e_check_failed "the tray opened during the outage has no input after the server returned"
# In tune (0 cents) lights the middle segment and one on either side, green.
e2e_check_gauge_reads 24 26 54df6a "A4 in tune for a 440 Hz input after the server returned"
e2e_screenshot "1_opened_during_outage"
e2e_close_app

e2e_log "the tray closes while the server is away, before the device was found lost"
e2e_start_app
e2e_wait_for 10 tray_open || e2e_fail "the application did not start with the tray open"
e2e_wait_for 20 app_records || e2e_fail "the application, started with the tray open, records nothing"
tray_state=closed toggle_tray_while_server_is_away 0.5 800 742 64 28
sleep 2  # an input opened with the output would be listed by now
! app_records || e2e_check_failed "the tray closed during the outage has an input open after the server returned"
e2e_screenshot "2_closed_during_outage"
e2e_close_app
kill $tone_pid 2>/dev/null
e2e_finish
