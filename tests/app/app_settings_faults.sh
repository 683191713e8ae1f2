#!/usr/bin/env bash
# The settings file under faults:
# 1. A saved device set-up names a device that does not exist (with an input
#    and a buffer size of its own). Without any output device the start-up
#    removes the set-up, and the quit must not save it back.
# 2. A damaged settings file is kept beside it, byte for byte, before the
#    start-up writes the settings; a second damaged file never replaces the
#    first copy.
# 3. A table of hostile settings files (see below): each start shows the
#    window, and after a quit the config folder holds what it should and the
#    libraries are kept.
source "$(dirname "$0")/../support/app-test-lib.sh"
source "$(dirname "$0")/../support/settings-test-lib.sh"

[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }

cantrel_fresh_home
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$CANTREL_TEST_HOME"' EXIT

# No ALSA devices at all, so the start-up finds no output.
: >"$HOME/empty-alsa.conf"
export ALSA_CONFIG_PATH="$HOME/empty-alsa.conf"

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

# 3. Hostile settings files.
elsewhere="$HOME/elsewhere"
mkdir -p "$elsewhere"

clear_config() { rm -rf "$XDG_CONFIG_HOME" "$elsewhere"; mkdir -p "$XDG_CONFIG_HOME" "$elsewhere"; }

row="a FIFO"
clear_config
mkfifo "$CANTREL_SETTINGS"
start_app_timed
quit_app
expect_listing "$XDG_CONFIG_HOME" "Cantrel Player.settings f
Cantrel Player.settings.damaged p"
expect_fresh_state "$CANTREL_SETTINGS"

row="100,000 levels of nesting"
clear_config
write_settings "$CANTREL_SETTINGS" 40 deep-settings
cp "$CANTREL_SETTINGS" "$elsewhere/original"
start_app_timed
quit_app
expect_kept_and_fresh "$elsewhere/original"

row="a state nested 100,000 deep"
clear_config
write_settings "$CANTREL_SETTINGS" 40 deep-state
cp "$CANTREL_SETTINGS" "$elsewhere/original"
start_app_timed
quit_app
expect_kept_and_fresh "$elsewhere/original"

row="a link to a file"
clear_config
write_settings "$elsewhere/kept.settings" 40
cp "$elsewhere/kept.settings" "$HOME/link-original"
ln -s "$elsewhere/kept.settings" "$CANTREL_SETTINGS"
start_app_timed
quit_app
expect_listing "$XDG_CONFIG_HOME" "Cantrel Player.settings l"
[ "$(readlink "$CANTREL_SETTINGS")" = "$elsewhere/kept.settings" ] || cantrel_fail "$row: the link points elsewhere"
expect_listing "$elsewhere" "kept.settings f"
cmp -s "$elsewhere/kept.settings" "$HOME/link-original" && cantrel_fail "$row: the target was not written"
expect_songs "$elsewhere/kept.settings" 40

# A nearly full disk: the config folder is a small file system with one page
# free (a tmpfs in a private mount namespace). Where no such namespace can be
# made, a file size limit of one page makes the same writes fail part-way.
row="a nearly full disk"
clear_config
write_settings "$elsewhere/original" 40
[ "$(stat -c %s "$elsewhere/original")" -gt 8192 ] || cantrel_fail "$row: the settings file is too small for the test"
mkdir -p "$HOME/small-disk/config"
if unshare -rm true 2>/dev/null; then
    unshare -rm bash -c '
        config=$1 original=$2 out=$3
        mount -t tmpfs -o size=$(( $(stat -c %s "$original") + 65536 )) tmpfs "$config" || exit 90
        cp "$original" "$config/Cantrel Player.settings"
        dd if=/dev/zero of="$config/filler" bs=4096 2>/dev/null
        truncate -s -4096 "$config/filler"
        "$4" >>"$HOME/app.log" 2>&1 &
        echo $! >"$out/pid"
        wait $!
        echo $? >"$out/status"
        rm "$config/filler"
        cp -a "$config/." "$out/config/"' \
        bash "$XDG_CONFIG_HOME" "$elsewhere/original" "$HOME/small-disk" "$CANTREL_APP" &
else
    cp "$elsewhere/original" "$CANTREL_SETTINGS"
    bash -c '(trap "" XFSZ; ulimit -f 4; exec "$1" >>"$HOME/app.log" 2>&1) &
             echo $! >"$2/pid"; wait $!; echo $? >"$2/status"
             cp -a "$3/." "$2/config/"' bash "$CANTREL_APP" "$HOME/small-disk" "$XDG_CONFIG_HOME" &
fi
runner=$!
wait_for 10 test -s "$HOME/small-disk/pid" || cantrel_fail "$row: the application was not started"
pid=$(cat "$HOME/small-disk/pid")
wait_for 30 cantrel_window_id || { cat "$HOME/app.log" >&2; cantrel_fail "$row: no window titled 'Cantrel Player'"; }
kill -TERM "$pid"
wait "$runner"
pid=""
[ "$(cat "$HOME/small-disk/status")" = 0 ] || cantrel_fail "$row: the application exited with $(cat "$HOME/small-disk/status")"
expect_listing "$HOME/small-disk/config" "Cantrel Player.settings f"
cmp -s "$HOME/small-disk/config/Cantrel Player.settings" "$elsewhere/original" \
    || cantrel_fail "$row: the settings file was changed on a full disk"
expect_songs "$HOME/small-disk/config/Cantrel Player.settings" 40

echo "PASS"
