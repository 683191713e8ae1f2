#!/usr/bin/env bash
# On a desktop with a sound server the application's output reaches the
# server's default sink as soon as it starts, with no settings of its own.
source "$(dirname "$0")/../support/sound-app-common.sh"
sound_app_ensure_display "$@"
source "$CANTREL_SOURCE_DIR/tests/support/paced-sound-server.sh"

paced_sound_server_start || exit 1
SOUND_APP_LOG="$PACED_SOUND_DIR/app.log"
cleanup() { sound_app_stop; paced_sound_server_stop; }
trap cleanup EXIT

output_sink_index=$(pactl list short sinks | awk -v name="$PACED_OUTPUT_SINK" '$2 == name { print $1 }')
streams_on_output() {
    pactl list short sink-inputs | awk -v s="$output_sink_index" '$2 == s' | wc -l
}
# The harness's silent keep-alive stream is all the output sink has so far.
baseline=$(streams_on_output)
app_stream_on_output() {
    (( $(streams_on_output) > baseline ))
}

sound_app_start
if ! sound_app_wait_for 60 app_stream_on_output; then
    echo "the application opened no stream on the server's output"
    pactl list sink-inputs; cat "$SOUND_APP_LOG"; exit 1
fi
sound_app_wait_for 60 sound_app_window_shown || { echo "no window appeared"; cat "$SOUND_APP_LOG"; exit 1; }
# With the tuner tray closed no input is opened.
if (( $(pactl list short source-outputs | wc -l) != 0 )); then
    echo "the application records from the server without being asked"; pactl list source-outputs; exit 1
fi
echo "application plays through the sound server"
