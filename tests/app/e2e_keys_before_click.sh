#!/usr/bin/env bash
# The next day: the application starts with yesterday's song, the window
# manager gives its window the focus, and the musician presses Space before
# touching the mouse: the song plays.
source "$CANTREL_SOURCE_DIR/tests/support/e2e-musician-lib.sh"
e2e_ensure_display "$@"
e2e_begin
e2e_make_songs
e2e_start_app
e2e_add_songs_through_chooser 1
e2e_close_app  # saves alpha as the current song

e2e_log "second start: Space before any click"
# The pointer rests away from where the window will appear.
xdotool mousemove --sync 1270 1390
e2e_launch_app
e2e_wait_for 10 e2e_window_has_input_focus \
    || e2e_fail "the window manager did not give the new window the input focus"
e2e_screenshot "1_started"
sleep 1  # the musician looks at the window; the saved song loads meanwhile
paced_sound_server_record_output "$E2E_WORK/raw.wav" || e2e_fail "the recorder did not connect"
e2e_key space
sleep 3  # the measurement: three seconds of what Space started
e2e_screenshot "2_after_space"
paced_sound_server_stop_recording
sox "$E2E_WORK/raw.wav" -r 44100 "$E2E_WORK/after-space.wav"
result=$("$E2E_AUDIO_CHECK" match "$E2E_SONGS/alpha.wav" "$E2E_WORK/after-space.wav")
e2e_log "$(tr '\n' ' ' <<<"$result")"
correlation=$(e2e_value correlation <<<"$result")
e2e_within "$correlation" 0.99 1.01 \
    || e2e_check_failed "Space before any click did not play the saved song (correlation ${correlation:-none})"

e2e_log "Space again pauses"
e2e_key space
sleep 0.5
paced_sound_server_record_output "$E2E_WORK/raw.wav" || e2e_fail "the recorder did not connect"
sleep 1.5
paced_sound_server_stop_recording
peak=$(sox "$E2E_WORK/raw.wav" -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')
e2e_log "peak after the second Space: $peak"
e2e_within "$peak" 0 0.01 || e2e_check_failed "the second Space did not pause (peak ${peak:-unknown})"

e2e_close_app
e2e_finish
