# Helpers for the application tests of the settings file (sourced after
# app-test-lib.sh). They use $pid for the running application and $row to name
# the case in failures.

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

# write_settings FILE SONGS [deep-settings|deep-state|entities]: a settings
# file as the application writes it, with SONGS songs in its state, in
# libraries of 100 ("Practice", "Practice 2", ...), optionally with 100,000
# levels of nesting in the file or in the state, or a value of 800,000
# escaped ampersands (4 MB).
write_settings() {
    python3 - "$@" <<'PY' || cantrel_fail "could not write the settings"
import base64, struct, sys
from xml.sax.saxutils import quoteattr

path, count = sys.argv[1], int(sys.argv[2])
kind = sys.argv[3] if len(sys.argv) > 3 else ""

def song(i):
    return ('<SONG path=%s title="song-%d" duration="180.0" volumeDb="-6.0" baseSpeed="100.0" '
            'pitchSemitones="0" halfSpeed="0" managedCopy="0" tuningAnalysed="0" detectedCents="0.0" '
            'tunedSpeed="100.0" suggestedPitch="0" confidence="--"/>' % (quoteattr("/music/song-%d.flac" % i), i))

libraries = "".join('<LIBRARY name="Practice%s" selectedSongIndex="-1">' % ("" if first == 1 else " %d" % ((first + 99) // 100))
                    + "".join(song(i) for i in range(first, min(first + 100, count + 1))) + '</LIBRARY>'
                    for first in range(1, max(count, 1) + 1, 100))
deep = "<x>" * 100000 + "</x>" * 100000
state = ('<?xml version="1.0" encoding="UTF-8"?>'
         '<PARAMETERS loopEnabled="0" loopStartSeconds="0.0" loopEndSeconds="0.0" tunerTrayOpen="0" '
         'tunerReferenceA="440.0" activeLibrary="Practice" currentSongIndex="-1">'
         '<PARAM id="songVolume" value="-6.0"/><PARAM id="baseSpeed" value="100.0"/>'
         '<PARAM id="pitchSemitones" value="0.0"/><PARAM id="halfSpeed" value="0.0"/><PARAM id="muteSong" value="0.0"/>'
         + libraries + (deep if kind == "deep-state" else "") + '</PARAMETERS>').encode("utf-8")

# The toolkit's binary XML framing and its own Base64 variant ("<size>.<chars>"):
# 6 bits at a time from the lowest, which is standard Base64 of every 3 bytes
# reversed, with every 4 characters reversed, in another alphabet.
block = struct.pack("<II", 0x21324356, len(state)) + state + b"\0"
padded = bytearray(block + b"\0" * (-len(block) % 3))
padded[0::3], padded[2::3] = padded[2::3], padded[0::3]
chars = bytearray(base64.b64encode(bytes(padded)))
chars[0::4], chars[1::4], chars[2::4], chars[3::4] = chars[3::4], chars[2::4], chars[1::4], chars[0::4]
alphabet = bytes.maketrans(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
                           b".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+")
chars = bytes(chars).translate(alphabet)[:(len(block) * 8 + 5) // 6].decode()
with open(path, "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
            '  <VALUE name="shouldMuteInput" val="1"/>\n'
            + ('  <VALUE name="notes">' + deep + '</VALUE>\n' if kind == "deep-settings" else "")
            + ('  <VALUE name="notes" val="' + "&amp;" * 800000 + '"/>\n' if kind == "entities" else "")
            + f'  <VALUE name="filterState" val="{len(block)}.{chars}"/>\n</PROPERTIES>\n')
PY
}

# The names in a folder with their kinds: "name f" (file), "p" (FIFO), "l" (link), "d".
folder_listing() {
    find "$1" -mindepth 1 -maxdepth 1 -printf '%f %y\n' | sort
}

expect_listing() {
    local got
    got=$(folder_listing "$1")
    [ "$got" = "$2" ] || cantrel_fail "$row: $1 holds
$got
instead of
$2"
}

# The settings' saved state holds that many songs.
expect_songs() {
    local songs
    songs=$(cantrel_decoded_filter_state "$1" | grep -o 'title="song-[0-9]*"' | wc -l)
    [ "$songs" -eq "$2" ] || cantrel_fail "$row: $1 holds $songs songs instead of $2"
}

# The settings hold a fresh, readable state.
expect_fresh_state() {
    cantrel_decoded_filter_state "$1" | grep -q '<PARAMETERS' || cantrel_fail "$row: $1 holds no readable state"
    expect_songs "$1" 0
}

# The config folder holds the settings and their damaged copy, the original
# hostile file byte for byte, and the settings a fresh state.
expect_kept_and_fresh() {
    expect_listing "$XDG_CONFIG_HOME" "Cantrel Player.settings f
Cantrel Player.settings.damaged f"
    cmp -s "$CANTREL_SETTINGS.damaged" "$1" || cantrel_fail "$row: the damaged copy differs from the original"
    expect_fresh_state "$CANTREL_SETTINGS"
}

# The start-up must show the window at once, whatever is at the settings path.
start_app_timed() {
    local before=$(date +%s%N)
    start_app
    echo "$row: window after $(( ($(date +%s%N) - before) / 1000000 )) ms"
}

