#!/usr/bin/env bash
# The paced test set-up itself: a file played into the output plays in real
# time from its first sample, and a file played into the input sink is what
# the default input records.
source "$CANTREL_SOURCE_DIR/tests/support/paced-sound-server.sh"
paced_sound_server_start || exit 1
trap paced_sound_server_stop EXIT

tone="$PACED_SOUND_DIR/tone.wav"
sox -n -r 48000 -c 2 -b 16 "$tone" synth 2 sine 440 vol 0.5

start=$(date +%s%N)
paplay "$tone" || exit 1
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "2 s file played in $elapsed_ms ms"
if (( elapsed_ms < 1900 || elapsed_ms > 2600 )); then
    echo "the output sink is not paced in real time"; exit 1
fi

recording="$PACED_SOUND_DIR/input.wav"
parecord --file-format=wav --format=s16le --rate=48000 --channels=1 --latency-msec=20 "$recording" &
recorder=$!
has_recorder() { pactl list short source-outputs | grep -q .; }
paced_wait_for 10 has_recorder || { echo "recorder did not connect"; exit 1; }
paced_sound_server_play_into_input "$tone" || exit 1
kill -INT "$recorder"; wait "$recorder"

stats=$(sox "$recording" -n stat 2>&1)
frequency=$(awk -F: '/Rough   frequency/ { gsub(/ /, "", $2); print $2 }' <<<"$stats")
rms=$(awk -F: '/RMS     amplitude/ { gsub(/ /, "", $2); print $2 }' <<<"$stats")
echo "default input heard: ${frequency} Hz, RMS ${rms}"
(( frequency > 430 && frequency < 450 )) || { echo "$stats"; exit 1; }
awk -v r="$rms" 'BEGIN { exit !(r > 0.1) }' || { echo "$stats"; exit 1; }
