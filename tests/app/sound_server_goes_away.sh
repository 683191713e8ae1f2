#!/usr/bin/env bash
# The sound server ending while the application plays through it: the
# application keeps running with its window up.
source "$(dirname "$0")/../support/sound-app-common.sh"
sound_app_ensure_display "$@"
source "$CANTREL_SOURCE_DIR/tests/support/paced-sound-server.sh"

paced_sound_server_start || exit 1
SOUND_APP_LOG="$PACED_SOUND_DIR/app.log"
cleanup() { sound_app_stop; paced_sound_server_stop; }
trap cleanup EXIT

app_is_a_client() {
    pactl list sink-inputs | grep -q 'application.process.binary = "Cantrel Player"'
}

sound_app_start
sound_app_wait_for 60 app_is_a_client || { echo "the application never reached the server"; cat "$SOUND_APP_LOG"; exit 1; }
sound_app_wait_for 60 sound_app_window_shown || { echo "no window appeared"; exit 1; }

kill -TERM "$PACED_SERVER_PID"
wait "$PACED_SERVER_PID" 2>/dev/null
PACED_SERVER_PID=""

server_gone() { ! pactl info; }
sound_app_wait_for 10 server_gone || { echo "server still answers"; exit 1; }
# The device thread notices the lost stream at its next block; a crash there
# would end the process before the window is looked up again.
sound_app_wait_for 20 sound_app_window_shown || { echo "window gone"; exit 1; }
sound_app_running || { echo "the application ended with the server"; cat "$SOUND_APP_LOG"; exit 1; }
echo "application survives the server going away"
