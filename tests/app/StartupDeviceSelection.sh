#!/usr/bin/env bash
# The application starts and shows its window quickly whatever ALSA offers:
# with no ALSA devices at all (the selection removes "audioSetup" and the
# holder falls back to its defaults), and with file-backed ALSA devices in the
# home folder (the selection writes the saved output before the holder opens it).
set -euo pipefail

: "${CANTREL_APP:?path of the built application}"

if [[ -z "${DISPLAY:-}" ]]; then
    CANTREL_TEST_SCREEN=1280x1024x24 exec bash "$(dirname "$0")/../support/desktop.sh" run -- bash "$0" "$@"
fi

work=$(mktemp -d)
app_pid=""
cleanup() {
    if [[ -n "$app_pid" ]] && kill -0 "$app_pid" 2>/dev/null; then
        kill -TERM "$app_pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$app_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts the application with the given home folder and waits for its window.
start_and_wait_for_window() {
    local home=$1
    shift
    env HOME="$home" XDG_CONFIG_HOME="$home/config" "$@" "$CANTREL_APP" >"$home/app.log" 2>&1 &
    app_pid=$!
    for _ in $(seq 150); do
        if xdotool search --all --pid "$app_pid" --name "Cantrel Player" >/dev/null 2>&1; then
            return 0
        fi
        kill -0 "$app_pid" 2>/dev/null || { cat "$home/app.log" >&2; fail "application exited early"; }
        sleep 0.1
    done
    fail "no window within 15 s"
}

stop_app() {
    kill -TERM "$app_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

# 1. No ALSA devices: an empty ALSA configuration defines no PCM at all.
home1="$work/empty"
mkdir -p "$home1/config"
: >"$home1/empty-alsa.conf"
start_and_wait_for_window "$home1" ALSA_CONFIG_PATH="$home1/empty-alsa.conf"
settings1="$home1/config/Cantrel Player.settings"
[[ -f "$settings1" ]] || fail "settings not written at start-up"
grep -q 'name="shouldMuteInput" val="1"' "$settings1" || fail "input not muted without devices"
if grep -q 'name="audioSetup"' "$settings1"; then fail "audioSetup kept without an output device"; fi
stop_app

# 2. File-backed ALSA devices in the home folder; the saved output is chosen.
home2="$work/files"
mkdir -p "$home2/config"
cat >"$home2/.asoundrc" <<'ASOUND'
pcm.!default {
    type file
    slave.pcm "null"
    file "/dev/null"
    infile "/dev/zero"
    format "raw"
    hint.description "Cantrel Test Default"
}
pcm.cantrel_out {
    type file
    slave.pcm "null"
    file "/dev/null"
    format "raw"
    hint.description "Cantrel Test Output|IOIDOutput"
}
ASOUND
cat >"$home2/config/Cantrel Player.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup" val="&lt;DEVICESETUP deviceType=&quot;ALSA&quot; audioOutputDeviceName=&quot;Cantrel Test Output&quot; audioInputDeviceName=&quot;Old Mic&quot;/&gt;"/>
</PROPERTIES>
SETTINGS
start_and_wait_for_window "$home2"
settings2="$home2/config/Cantrel Player.settings"
grep -q 'audioOutputDeviceName="Cantrel Test Output"' "$settings2" || { cat "$settings2" >&2; fail "saved output not written"; }
grep -q 'deviceType="ALSA"' "$settings2" || fail "device type not ALSA"
grep -q 'name="cantrelPlayerPreferredInput" val="Old Mic"' "$settings2" || fail "saved input not kept as preferred"
stop_app

echo "PASS"
