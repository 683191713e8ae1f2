#!/usr/bin/env bash
# Without any sound server the application still starts and shows its window.
source "$(dirname "$0")/../support/sound-app-common.sh"
sound_app_ensure_display "$@"

work=$(mktemp -d)
SOUND_APP_LOG="$work/app.log"
cleanup() { sound_app_stop; rm -rf "$work"; }
trap cleanup EXIT

# A fresh home and runtime folder with no server socket, and clients told
# never to spawn one: the application finds no sound server at all.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME/.config/pulse" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
echo "autospawn = no" > "$HOME/.config/pulse/client.conf"
unset PULSE_SERVER

sound_app_start
if ! sound_app_wait_for 60 sound_app_window_shown; then
    echo "no window appeared"; cat "$SOUND_APP_LOG"; exit 1
fi
# Still alive once the window is up (a failed device open must not end it).
sound_app_running || { echo "application ended"; cat "$SOUND_APP_LOG"; exit 1; }
echo "window shown without a sound server"
