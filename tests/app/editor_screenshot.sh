#!/usr/bin/env bash
# Starts the application with a prepared settings file (a state with two
# libraries and three generated songs), checks that the window shows the
# 900 x 772 editor with its palette at known panel positions and the restored
# song selected, and keeps the screenshot under artifacts/ for a person to see.
source "$(dirname "$0")/../support/app-test-lib.sh"

[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }

cantrel_fresh_home

music="$HOME/music"
mkdir -p "$music"
for spec in "Morning Scales:3" "Blues in G:5" "Waltz:4"; do
    title=${spec%%:*}
    seconds=${spec##*:}
    sox -n -r 8000 -c 1 -b 16 "$music/$title.wav" synth "$seconds" sine 220 vol 0.1 \
        || cantrel_fail "could not generate $title"
done

# The processor state block ("filterState"): the toolkit's binary XML framing
# and its own Base64 variant ("<size>.<chars>", little-endian bit order).
python3 - "$music" "$CANTREL_SETTINGS" <<'PY' || cantrel_fail "could not write the settings file"
import struct, sys
from xml.sax.saxutils import quoteattr

music, settings = sys.argv[1], sys.argv[2]

def song(title, seconds):
    return ('<SONG path=%s title=%s duration="%s" volumeDb="-6.0" baseSpeed="100.0" pitchSemitones="0" '
            'halfSpeed="0" managedCopy="0" tuningAnalysed="0" detectedCents="0.0" tunedSpeed="100.0" '
            'suggestedPitch="0" confidence="--"/>') % (quoteattr(f"{music}/{title}.wav"), quoteattr(title), seconds)

state = ('<?xml version="1.0" encoding="UTF-8"?>'
         '<PARAMETERS loopEnabled="0" loopStartSeconds="0.0" loopEndSeconds="0.0" tunerTrayOpen="0" '
         'tunerReferenceA="440.0" activeLibrary="Practice" currentSongIndex="1">'
         '<PARAM id="songVolume" value="-6.0"/><PARAM id="baseSpeed" value="100.0"/>'
         '<PARAM id="pitchSemitones" value="0.0"/><PARAM id="halfSpeed" value="0.0"/><PARAM id="muteSong" value="0.0"/>'
         '<LIBRARY name="Default" selectedSongIndex="0">' + song("Waltz", 4.0) + '</LIBRARY>'
         '<LIBRARY name="Practice" selectedSongIndex="1">' + song("Morning Scales", 3.0) + song("Blues in G", 5.0)
         + song("Waltz", 4.0) + '</LIBRARY>'
         '</PARAMETERS>').encode("utf-8")

block = struct.pack("<II", 0x21324356, len(state)) + state + b"\0"
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(block, "little")
chars = "".join(table[(bits >> (6 * i)) & 63] for i in range((len(block) * 8 + 5) // 6))
encoded = f"{len(block)}.{chars}"

with open(settings, "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
            f'  <VALUE name="filterState" val="{encoded}"/>\n</PROPERTIES>\n')
PY

"$CANTREL_APP" >"$HOME/app.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$CANTREL_TEST_HOME"' EXIT

wait_for 30 cantrel_window_id || cantrel_fail "no window titled 'Cantrel Player'"
wid=$(cantrel_window_id)

shot_dir="${CANTREL_BUILD_DIR:-.}/artifacts"
mkdir -p "$shot_dir"
shot="$shot_dir/editor_screenshot.png"

# Finds the editor inside the captured window by its amber frame, then probes
# the palette at fixed editor positions. Prints what differs; silent when all match.
check_shot() {
    import -window "$wid" "$shot" 2>/dev/null || return 1
    local size
    size=$(identify -format "%w %h" "$shot") || return 1
    convert "$shot" -depth 8 rgb:- | python3 -c '
import sys
w, h = map(int, sys.argv[1:3])
data = sys.stdin.buffer.read()
def px(x, y):
    i = (y * w + x) * 3
    return data[i] << 16 | data[i + 1] << 8 | data[i + 2]
amber = 0xb87333
def near(a, b, tol=6):
    return all(abs(((a >> s) & 255) - ((b >> s) & 255)) <= tol for s in (16, 8, 0))
# The frame is 3 px wide around editor x 10.5: its first column is editor x 9.
row = h - 400
left = next((x for x in range(w) if near(px(x, row), amber)), None)
right = next((x for x in range(w - 1, -1, -1) if near(px(x, row), amber)), None)
if left is None or right is None:
    sys.exit("no frame found")
ox = left - 9
col = ox + 300
top = next((y for y in range(h) if near(px(col, y), amber) and near(px(col, y + 2), amber)), None)
bottom = next((y for y in range(h - 1, -1, -1) if near(px(col, y), amber)), None)
if top is None or bottom is None:
    sys.exit("no frame edges found")
oy = top - 9
problems = []
if right - left != 881:
    problems.append(f"editor width {right - left + 19}, expected 900")
if bottom - top != 753:
    problems.append(f"editor height {bottom - top + 19}, expected 772")
probes = [
    ("window", 20, 300, 0x000000), ("frame", 10, 300, amber), ("header panel", 590, 95, 0x754824),
    ("speed and pitch panel", 612, 600, 0x4a382c), ("readout box", 420, 700, 0x090909),
    ("loop panel", 700, 690, 0x2d4148), ("song list", 800, 245, 0x2b2825),
    ("selected second song", 800, 183, 0x754824), ("unselected first song", 800, 159, 0x2b2825),
    ("corner patch", 745, 761, 0x000000),
]
for name, x, y, colour in probes:
    got = px(ox + x, oy + y)
    if not near(got, colour):
        problems.append(f"{name} at ({x}, {y}) is {got:06x}, expected {colour:06x}")
if problems:
    sys.exit("; ".join(problems))
' $size
}

# The first paint and the restored state arrive shortly after the window maps.
wait_for 20 check_shot || { check_shot; cantrel_fail "editor does not show as expected (see $shot)"; }

echo "PASS (screenshot: $shot)"
