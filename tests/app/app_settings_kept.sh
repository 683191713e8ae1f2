#!/usr/bin/env bash
# Settings files that must keep their libraries, and what a start and a quit
# leave beside them:
# - a file with a UTF-8 byte-order mark;
# - a link into a folder that takes no new file, run as an ordinary user (the
#   link is replaced by the file, and where its own folder takes none either,
#   the target is written in place);
# - a file the application wrote with 250,000 songs (beyond 64 MiB), and a
#   quit from it that further signals do not cut short;
# - a hostile file in a config folder that cannot be written: the start goes on
#   from fresh settings and leaves the file as it is;
# - a value of 4 MB of escaped entities;
# - temporary files that killed writes left, beside one that another instance
#   is writing.
source "$(dirname "$0")/../support/app-test-lib.sh"
source "$(dirname "$0")/../support/settings-test-lib.sh"

[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }

cantrel_fresh_home
pid=""
holder=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; [ -n "$holder" ] && kill "$holder" 2>/dev/null;
      chmod -R u+w "$CANTREL_TEST_HOME" 2>/dev/null; rm -rf "$CANTREL_TEST_HOME"' EXIT

: >"$HOME/empty-alsa.conf"
export ALSA_CONFIG_PATH="$HOME/empty-alsa.conf"
elsewhere="$HOME/elsewhere"

clear_config() { rm -rf "$XDG_CONFIG_HOME" "$elsewhere"; mkdir -p "$XDG_CONFIG_HOME" "$elsewhere"; }

# An ordinary user's home, for the cases where permissions matter (root may
# write into any folder). The user "nobody" gets a copy of the display's key.
user_home="$HOME/user"
as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
# (setpriv and env replace themselves by the application: $pid is its own.)
setup_user_home() {
    chmod 755 "$CANTREL_TEST_HOME"
    rm -rf "$user_home"
    mkdir -p "$user_home/.config" "$user_home/runtime" "$user_home/elsewhere"
    : >"$user_home/empty-alsa.conf"
    : >"$user_home/.Xauthority"
    if [ -n "${XAUTHORITY:-}" ] && [ -r "$XAUTHORITY" ]; then
        # Family "wild", so the key holds whatever this host is called.
        xauth -f "$XAUTHORITY" nlist "$DISPLAY" | sed 's/^..../ffff/' | xauth -f "$user_home/.Xauthority" nmerge -
    fi
    chown -R nobody:nogroup "$user_home"
    chmod 700 "$user_home/runtime"
}

start_app_as_user() {
    setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$user_home" XDG_CONFIG_HOME="$user_home/.config" XDG_RUNTIME_DIR="$user_home/runtime" \
        XAUTHORITY="$user_home/.Xauthority" ALSA_CONFIG_PATH="$user_home/empty-alsa.conf" \
        "$CANTREL_APP" >>"$HOME/app.log" 2>&1 &
    pid=$!
    wait_for 30 cantrel_window_id || { tail -20 "$HOME/app.log" >&2; cantrel_fail "$row: no window titled 'Cantrel Player'"; }
}

row="a UTF-8 byte-order mark"
clear_config
write_settings "$elsewhere/plain" 40
{ printf '\xef\xbb\xbf'; cat "$elsewhere/plain"; } >"$CANTREL_SETTINGS"
start_app_timed
quit_app
expect_listing "$XDG_CONFIG_HOME" "Cantrel Player.settings f"
expect_songs "$CANTREL_SETTINGS" 40

setup_user_home
user_settings="$user_home/.config/Cantrel Player.settings"
locked="$user_home/elsewhere"

row="a link into a folder that takes no new file"
as_user bash -c "$(declare -f write_settings cantrel_fail); write_settings '$locked/kept.settings' 40"
cp "$locked/kept.settings" "$HOME/link-original"
as_user ln -s "$locked/kept.settings" "$user_settings"
chmod 555 "$locked"
start_app_as_user
quit_app
# Saved through the link's own folder: the link became the file.
expect_listing "$user_home/.config" "Cantrel Player.settings f"
expect_songs "$user_settings" 40
cmp -s "$user_settings" "$HOME/link-original" && cantrel_fail "$row: the settings were not written"
cmp -s "$locked/kept.settings" "$HOME/link-original" || cantrel_fail "$row: the target changed"
expect_listing "$locked" "kept.settings f"

row="a link whose folders both take no new file"
rm "$user_settings"
as_user ln -s "$locked/kept.settings" "$user_settings"
chmod 555 "$user_home/.config"
start_app_as_user
quit_app
# Written in place: the link stays, the target holds what the quit saved.
expect_listing "$user_home/.config" "Cantrel Player.settings l"
expect_listing "$locked" "kept.settings f"
cmp -s "$locked/kept.settings" "$HOME/link-original" && cantrel_fail "$row: the target was not written"
expect_songs "$locked/kept.settings" 40
chmod 755 "$user_home/.config" "$locked"

row="100,000 levels of nesting in a config folder that cannot be written"
rm -f "$user_settings"
as_user bash -c "$(declare -f write_settings cantrel_fail); write_settings '$user_settings' 40 deep-settings"
cp "$user_settings" "$HOME/deep-original"
chmod 555 "$user_home/.config"
: >"$HOME/app.log"
start_app_timed_as_user() { local before=$(date +%s%N); start_app_as_user; echo "$row: window after $(( ($(date +%s%N) - before) / 1000000 )) ms"; }
start_app_timed_as_user
grep -q "cannot be read safely" "$HOME/app.log" || cantrel_fail "$row: the log does not say that the settings are fresh"
quit_app
expect_listing "$user_home/.config" "Cantrel Player.settings f"
cmp -s "$user_settings" "$HOME/deep-original" || cantrel_fail "$row: the file was changed"
chmod 755 "$user_home/.config"

row="a value of 4 MB of escaped entities"
clear_config
write_settings "$CANTREL_SETTINGS" 40 entities
cp "$CANTREL_SETTINGS" "$elsewhere/original"
start_app_timed
quit_app
expect_kept_and_fresh "$elsewhere/original"

row="temporary files of killed writes beside a live one"
clear_config
write_settings "$CANTREL_SETTINGS" 40
for name in 1f00aa 7fffffffffffffff c0ffee; do
    head -c 5000 "$CANTREL_SETTINGS" >"$XDG_CONFIG_HOME/.Cantrel Player.settings.writing-$name"
done
# Another instance writing right now holds its temporary file locked.
live="$XDG_CONFIG_HOME/.Cantrel Player.settings.writing-5eed"
head -c 5000 "$CANTREL_SETTINGS" >"$live"
flock --no-fork "$live" sleep 600 </dev/null >/dev/null 2>&1 &
holder=$!
wait_for 10 bash -c "! flock -n '$live' true" || cantrel_fail "$row: the live file was not locked"
start_app_timed
expect_listing "$XDG_CONFIG_HOME" "$(printf '%s\n' ".Cantrel Player.settings.writing-5eed f" "Cantrel Player.settings f")"
quit_app
kill "$holder"
wait "$holder" 2>/dev/null
holder=""
expect_songs "$CANTREL_SETTINGS" 40

row="a file the application wrote with 250,000 songs"
clear_config
write_settings "$CANTREL_SETTINGS" 250000
start_app_with_limit() { "$CANTREL_APP" >>"$HOME/app.log" 2>&1 & pid=$!; wait_for "$1" cantrel_window_id || cantrel_fail "$row: no window"; }
start_app_with_limit 300
quit_app_with_limit() {
    kill -TERM "$pid"
    wait_for "$1" bash -c "! kill -0 $pid" || cantrel_fail "$row: SIGTERM did not quit the application"
    wait "$pid"; local status=$?; pid=""
    [ "$status" -eq 0 ] || cantrel_fail "$row: the application exited with $status"
}
quit_app_with_limit 300
size=$(stat -c %s "$CANTREL_SETTINGS")
[ "$size" -gt $((64 * 1024 * 1024)) ] || cantrel_fail "$row: the application wrote only $size bytes"
echo "$row: $size bytes"
start_app_with_limit 300
expect_listing "$XDG_CONFIG_HOME" "Cantrel Player.settings f"

# The quit's save of so large a file takes seconds: signals go on arriving
# until the process ends. The window's new place, stored as the window goes
# during the quit, must reach the file, and the file must stay whole. (A signal
# after the save may end the process.)
row="signals during the quit's save"
before=$("$CANTREL_SETTINGS_TOOL" value "$CANTREL_SETTINGS" windowX)
wid=$(cantrel_window_id)
xdotool windowmove "$wid" $((before + 97)) 50
wait_for 10 bash -c "[ \"\$(xdotool getwindowgeometry --shell $wid | sed -n 's/^X=//p')\" != '$before' ]" \
    || cantrel_fail "$row: the window did not move"
kill -TERM "$pid"
while kill -0 "$pid" 2>/dev/null; do
    kill -TERM "$pid" 2>/dev/null
    kill -HUP "$pid" 2>/dev/null
    sleep 0.02
done
wait "$pid"
pid=""
after=$("$CANTREL_SETTINGS_TOOL" value "$CANTREL_SETTINGS" windowX)
[ "$after" != "$before" ] || cantrel_fail "$row: the quit's save was cut short (windowX is still $before)"
expect_listing "$XDG_CONFIG_HOME" "Cantrel Player.settings f"
expect_songs "$CANTREL_SETTINGS" 250000

echo "PASS"
