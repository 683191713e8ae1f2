#!/usr/bin/env bash
# Practising with a song: it plays unchanged at 100 %; a loop set with the S
# and E keys repeats; at 80 % speed and +2 semitones the output is two
# semitones up and the song advances 0.8 s per second.
source "$CANTREL_SOURCE_DIR/tests/support/e2e-musician-lib.sh"
e2e_ensure_display "$@"
e2e_begin
e2e_make_songs
e2e_start_app
e2e_add_songs_through_chooser 3
# The first added song (alpha, noise) is current.

e2e_log "playing alpha at 100 %"
paced_sound_server_record_output "$E2E_WORK/raw.wav" || e2e_fail "the recorder did not connect"
e2e_click $E2E_PLAY
sleep 3  # the measurement: three seconds of playback
e2e_screenshot "1_playing_alpha"
paced_sound_server_stop_recording
e2e_click $E2E_STOP
sox "$E2E_WORK/raw.wav" -r 44100 "$E2E_WORK/plain.wav"
result=$("$E2E_AUDIO_CHECK" match "$E2E_SONGS/alpha.wav" "$E2E_WORK/plain.wav")
e2e_log "$(tr '\n' ' ' <<<"$result")"
correlation=$(e2e_value correlation <<<"$result")
gain=$(e2e_value gain_db <<<"$result")
e2e_within "$correlation" 0.99 1.01 \
    || e2e_check_failed "at 100 % the output is not the song's samples (correlation ${correlation:-none})"
e2e_within "$gain" -7.5 -4.5 || e2e_check_failed "the song plays at ${gain:-no} dB, not at its volume of -6 dB"

e2e_log "looping a stretch of alpha with S, E and L"
e2e_click $E2E_PLAY
sleep 1
started=$(date +%s%N)
e2e_key s
sleep 1.5
e2e_key e
ended=$(date +%s%N)
e2e_key l
e2e_record "$E2E_WORK/loop.wav" 5
e2e_screenshot "2_looping_alpha"
e2e_click $E2E_STOP
keys_apart=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
"$E2E_AUDIO_CHECK" locate "$E2E_SONGS/alpha.wav" "$E2E_WORK/loop.wav" >"$E2E_WORK/locate.txt"
# Song positions of the clearly matched 0.1 s windows: they climb, jump back to
# the loop start, and stay within the looped stretch.
loop=$(awk -v apart="$keys_apart" '
    /correlation=/ {
        split($2, p, "="); split($3, c, "=")
        if (c[2] < 0.8) next
        pos = p[2]
        if (n > 0 && pos < last - 0.05) { jumps++; if (jumps == 1) { lo = pos; hi = pos } }
        if (jumps > 0) { if (pos < lo) lo = pos; if (pos > hi) hi = pos }
        last = pos; n++
    }
    END { printf "jumps=%d length=%.3f apart=%s\n", jumps, hi + 0.1 - lo, apart }' "$E2E_WORK/locate.txt")
e2e_log "loop: $loop"
jumps=$(sed 's/.*jumps=\([0-9]*\).*/\1/' <<<"$loop")
length=$(sed 's/.*length=\([0-9.]*\).*/\1/' <<<"$loop")
(( jumps >= 2 )) || e2e_check_failed "the output does not repeat a looped stretch ($loop)"
e2e_within "$length" "$(awk -v a="$keys_apart" 'BEGIN { print a - 0.25 }')" "$(awk -v a="$keys_apart" 'BEGIN { print a + 0.25 }')" \
    || e2e_check_failed "the looped stretch is ${length} s long, but S and E were pressed $keys_apart s apart"
e2e_key l  # loop off again

e2e_log "bravo at 80 % and +2 semitones"
e2e_click $(e2e_song_row 1)
e2e_set_knob_text "$E2E_SPEED_VALUE_BOX" 80
e2e_set_knob_text "$E2E_PITCH_VALUE_BOX" 2
e2e_screenshot "3_bravo_80_percent_plus_2"
paced_sound_server_record_output "$E2E_WORK/raw.wav" || e2e_fail "the recorder did not connect"
e2e_click $E2E_PLAY
sleep 6  # the measurement: six seconds of stretched playback
paced_sound_server_stop_recording
e2e_click $E2E_STOP
sox "$E2E_WORK/raw.wav" -r 44100 "$E2E_WORK/stretched.wav"
onsets=$("$E2E_AUDIO_CHECK" onsets "$E2E_WORK/stretched.wav")
e2e_log "$(tr '\n' ' ' <<<"$onsets")"
spacing=$(e2e_value spacing_s <<<"$onsets")
# bravo sounds once per second of song: at 0.8 s of song per second the
# sounds come 1.25 s apart.
e2e_within "$spacing" 1.2375 1.2625 \
    || e2e_check_failed "the song does not advance 0.8 s per second: its beats come ${spacing:-never} s apart, not 1.25 s"
expected=$(awk 'BEGIN { printf "%.3f", 440 * 2 ^ (2 / 12) }')
measured=0
for onset in $(e2e_value onsets <<<"$onsets" | cut -d' ' -f2-3); do
    frequency=$("$E2E_AUDIO_CHECK" pitch "$E2E_WORK/stretched.wav" "$(awk -v t="$onset" 'BEGIN { print t + 0.15 }')" 0.5 | e2e_value frequency_hz)
    cents=$(awk -v f="$frequency" -v e="$expected" 'BEGIN { if (f <= 0) print 9999; else printf "%.2f", 1200 * log(f / e) / log(2) }')
    e2e_log "tone after $onset s: $frequency Hz, $cents cents from $expected Hz"
    e2e_within "$cents" -2 2 || e2e_check_failed "the output is not 2 semitones up within 2 cents: $frequency Hz ($cents cents off $expected Hz)"
    measured=$((measured + 1))
done
(( measured > 0 )) || e2e_check_failed "no tone of bravo was found in the stretched output"

e2e_close_app
e2e_finish
