#!/usr/bin/env bash
# The settings file under faults:
# 1. A saved device set-up names a device that does not exist (with an input
#    and a buffer size of its own). Without any output device the start-up
#    removes the set-up, and the quit must not save it back.
# 2. A damaged settings file is kept beside it, byte for byte, before the
#    start-up writes the settings; a second damaged file never replaces the
#    first copy.
source "$(dirname "$0")/../support/app-test-lib.sh"

[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }

cantrel_fresh_home
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$CANTREL_TEST_HOME"' EXIT

# No ALSA devices at all, so the start-up finds no output.
: >"$HOME/empty-alsa.conf"
export ALSA_CONFIG_PATH="$HOME/empty-alsa.conf"

start_app() {
    "$CANTREL_APP" >>"$HOME/app.log" 2>&1 &
    pid=$!
    wait_for 30 cantrel_window_id || { cat "$HOME/app.log" >&2; cantrel_fail "no window titled 'Cantrel Player'"; }
}

quit_app() {
    kill -TERM "$pid"
    wait_for 15 bash -c "! kill -0 $pid" || cantrel_fail "SIGTERM did not quit the application"
    wait "$pid"
    local status=$?
    pid=""
    [ "$status" -eq 0 ] || cantrel_fail "application exited with $status"
}

# 1. The ghost set-up.
cat >"$CANTREL_SETTINGS" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup" val="&lt;DEVICESETUP deviceType=&quot;ALSA&quot; audioOutputDeviceName=&quot;Ghost Interface&quot; audioInputDeviceName=&quot;Ghost Interface&quot; audioDeviceRate=&quot;48000.0&quot; audioDeviceBufferSize=&quot;1234&quot; audioDeviceInChans=&quot;11&quot; audioDeviceOutChans=&quot;11&quot;/&gt;"/>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
SETTINGS
start_app
if grep -q 'name="audioSetup"' "$CANTREL_SETTINGS"; then cantrel_fail "the start-up kept audioSetup without an output device"; fi
quit_app
grep -q 'name="filterState"' "$CANTREL_SETTINGS" || cantrel_fail "the quit saved no state"
# The set-up may be saved as an attribute or as a child element. (The saved
# input name stays on as the preferred input, by design.)
if grep -v -e 'name="cantrelPlayerPreferredInput"' -e 'name="filterState"' "$CANTREL_SETTINGS" \
        | grep -q -e 'Ghost Interface' -e '1234'; then
    cat "$CANTREL_SETTINGS" >&2
    cantrel_fail "the removed set-up naming 'Ghost Interface' was saved again"
fi

# 2. A damaged settings file: a whole one with a marker, its end cut off.
damaged_copy="$CANTREL_SETTINGS.damaged"
cat >"$HOME/whole.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="cantrelTestMarker" val="the musician's libraries"/>
  <VALUE name="windowX" val="77"/>
  <VALUE name="windowY" val="66"/>
</PROPERTIES>
SETTINGS
head -c -30 "$HOME/whole.settings" >"$CANTREL_SETTINGS"
cp "$CANTREL_SETTINGS" "$HOME/first-damaged.settings"
start_app
[ -f "$damaged_copy" ] || cantrel_fail "no copy of the damaged settings at $damaged_copy"
cmp -s "$damaged_copy" "$HOME/first-damaged.settings" || cantrel_fail "the copy differs from the damaged file"
# The start-up wrote fresh settings in its place, without the damaged content.
grep -q '</PROPERTIES>' "$CANTREL_SETTINGS" || cantrel_fail "the start-up wrote no settings"
if grep -q 'cantrelTestMarker' "$CANTREL_SETTINGS"; then cantrel_fail "the damaged file was read"; fi
quit_app
grep -q 'name="filterState"' "$CANTREL_SETTINGS" || cantrel_fail "the quit saved no state after a damaged start"

# Damaged again, differently: a second copy; the first stays as it was.
printf 'not settings at all\n' >"$CANTREL_SETTINGS"
start_app
cmp -s "$damaged_copy" "$HOME/first-damaged.settings" || cantrel_fail "the first copy was overwritten"
[ -f "$damaged_copy-2" ] || cantrel_fail "no second copy at $damaged_copy-2"
[ "$(cat "$damaged_copy-2")" = "not settings at all" ] || cantrel_fail "the second copy differs from the damaged file"
quit_app

echo "PASS"
