#!/usr/bin/env bash
# Starts the application, playing through a sound server, with a saved state
# whose current song is a WAV file whose header claims a sample rate of
# 2,000,000,000 Hz, then asks it to quit as soon as the window shows: the song
# loads as unreadable without holding the message thread up, so the quit is
# answered as quickly as with a normal song. Prints both figures.
source "$(dirname "$0")/../support/sound-app-common.sh"
sound_app_ensure_display "$@"
source "$(dirname "$0")/../support/app-test-lib.sh"
source "$CANTREL_SOURCE_DIR/tests/support/paced-sound-server.sh"

# The server's temporary HOME is the application's fresh HOME as well.
paced_sound_server_start || exit 1
CANTREL_SETTINGS="$XDG_CONFIG_HOME/Cantrel Player.settings"
SOUND_APP_LOG="$PACED_SOUND_DIR/app.log"
cleanup() { sound_app_stop; paced_sound_server_stop; }
trap cleanup EXIT

music="$HOME/music"
mkdir -p "$music"

# writes the settings file with one song, the given WAV written with the given rate
prepare() {
    python3 - "$music/song.wav" "$1" "$CANTREL_SETTINGS" <<'PY' || cantrel_fail "could not write the song and settings"
import math, struct, sys
from xml.sax.saxutils import quoteattr

path, rate, settings = sys.argv[1], int(sys.argv[2]), sys.argv[3]
frames = 48000
data = b"".join(struct.pack("<hh", v, v) for v in
                (int(3000 * math.sin(2 * math.pi * 440 * i / 48000)) for i in range(frames)))
header = (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
          struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * 4 % 2**32, 4, 16) + b"data" + struct.pack("<I", len(data)))
with open(path, "wb") as f:
    f.write(header + data)

state = ('<?xml version="1.0" encoding="UTF-8"?>'
         '<PARAMETERS loopEnabled="0" loopStartSeconds="0.0" loopEndSeconds="0.0" tunerTrayOpen="0" '
         'tunerReferenceA="440.0" activeLibrary="Default" currentSongIndex="0">'
         '<PARAM id="songVolume" value="-6.0"/><PARAM id="baseSpeed" value="100.0"/>'
         '<PARAM id="pitchSemitones" value="0.0"/><PARAM id="halfSpeed" value="0.0"/><PARAM id="muteSong" value="0.0"/>'
         '<LIBRARY name="Default" selectedSongIndex="0">'
         '<SONG path=%s title="song" duration="1.0" volumeDb="-6.0" baseSpeed="100.0" pitchSemitones="0" '
         'halfSpeed="0" managedCopy="0" tuningAnalysed="0" detectedCents="0.0" tunedSpeed="100.0" '
         'suggestedPitch="0" confidence="--"/>'
         '</LIBRARY></PARAMETERS>' % quoteattr(path)).encode("utf-8")

# The toolkit's binary XML framing and its own Base64 variant ("<size>.<chars>").
block = struct.pack("<II", 0x21324356, len(state)) + state + b"\0"
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(block, "little")
chars = "".join(table[(bits >> (6 * i)) & 63] for i in range((len(block) * 8 + 5) // 6))
with open(settings, "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
            f'  <VALUE name="filterState" val="{len(block)}.{chars}"/>\n</PROPERTIES>\n')
PY
}

# Starts the application and, as soon as its window shows, asks it to quit
# (SIGTERM, answered on the message thread like the window's close button);
# sets quit_after to the seconds until the process has ended.
measure_quit() {
    sound_app_start
    sound_app_wait_for 30 sound_app_window_shown || cantrel_fail "no window titled 'Cantrel Player'"
    local start=$(date +%s%N)
    kill -TERM "$SOUND_APP_PID"
    sound_app_wait_for 20 bash -c "! kill -0 $SOUND_APP_PID" || cantrel_fail "the quit was not answered within 20 s"
    local end=$(date +%s%N)
    wait "$SOUND_APP_PID" || cantrel_fail "the application exited with $?"
    SOUND_APP_PID=""
    quit_after=$(echo "scale=2; ($end - $start) / 1000000000" | bc)
}

prepare 48000
measure_quit
normal=$quit_after
prepare 2000000000
measure_quit
hostile=$quit_after
echo "quit answered after ${normal} s with a 48 kHz song, ${hostile} s with a 2 GHz header"

# The saved state still names the song: it stays in the library, unreadable.
cantrel_decoded_filter_state | grep -q 'song.wav' || cantrel_fail "the song left the library"

echo "PASS"
