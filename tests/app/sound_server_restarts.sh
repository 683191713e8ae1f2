#!/usr/bin/env bash
# The sound server dies while a song plays and is started again: the
# application brings its sound back by itself, without a restart and without
# a trip to the audio settings, so Stop then Play is heard again. While the
# server is away, Play and Stop do no harm: the window stays up and the
# application still quits normally afterwards.
source "$CANTREL_SOURCE_DIR/tests/support/e2e-musician-lib.sh"
e2e_ensure_display "$@"
E2E_NAME=sound_server_restarts
e2e_begin
e2e_make_songs
e2e_start_app
e2e_add_songs_through_chooser 3
# alpha (noise) is current.

app_is_a_client() {
    pactl list sink-inputs 2>/dev/null | grep -q 'application.process.binary = "Cantrel Player"'
}

# Loudest sample of a recording, 0 to 1.
loudest() { sox "$1" -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p'; }

record_playback() {
    local file=$1
    paced_sound_server_record_output "$E2E_WORK/raw.wav" || e2e_fail "the recorder did not connect"
    sleep 2  # the measurement: two seconds of output
    paced_sound_server_stop_recording
    cp "$E2E_WORK/raw.wav" "$file"
}

e2e_log "playing before the server goes away"
e2e_click $E2E_PLAY
record_playback "$E2E_WORK/before.wav"
peak=$(loudest "$E2E_WORK/before.wav")
e2e_log "loudest sample before: $peak"
e2e_within "$peak" 0.05 1 || e2e_fail "no sound to begin with (loudest sample ${peak:-none})"

e2e_log "the server dies while the song plays"
paced_sound_server_kill_daemon || e2e_fail "the server did not end"
sleep 1
for press in 1 2 3; do
    e2e_click $E2E_PLAY
    sleep 0.3
    e2e_click $E2E_STOP
    sleep 0.3
done
e2e_click $E2E_PLAY
e2e_app_running || e2e_fail "the application ended while there was no sound server"
e2e_window_id >/dev/null || e2e_fail "the window went away while there was no sound server"
e2e_screenshot "1_without_server"

e2e_log "the server starts again"
paced_sound_server_restart || e2e_fail "the server did not start again"
e2e_wait_for 15 app_is_a_client || e2e_check_failed "the application did not reach the restarted server within 15 s"
e2e_click $E2E_STOP
e2e_click $E2E_PLAY
record_playback "$E2E_WORK/after.wav"
e2e_screenshot "2_after_restart"
e2e_click $E2E_STOP
peak=$(loudest "$E2E_WORK/after.wav")
e2e_log "loudest sample after the restart: $peak"
e2e_within "$peak" 0.05 1 || e2e_check_failed "Stop then Play is silent after the server restarted (loudest sample ${peak:-none})"

e2e_close_app
e2e_finish
