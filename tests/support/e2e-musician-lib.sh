# Drives the built application as a musician would, for tests/app/e2e_*.sh
# (sourced). It runs the application on a private X display and a private,
# clock-paced sound server (tests/support/paced-sound-server.sh), clicks the
# fixed pixel positions of the 900-pixel-wide editor, and records what the
# application plays.
#
# Every wait polls a condition with a time limit.

set -u

: "${CANTREL_APP:?CANTREL_APP must name the built application}"
: "${CANTREL_SETTINGS_TOOL:?CANTREL_SETTINGS_TOOL must name the built settings tool}"
: "${CANTREL_SOURCE_DIR:?CANTREL_SOURCE_DIR must name the source folder}"
: "${CANTREL_BUILD_DIR:?CANTREL_BUILD_DIR must name the build folder}"

E2E_AUDIO_CHECK="$CANTREL_BUILD_DIR/tests/tools/cantrel_audio_check"

# A screen tall enough for the window with the tuner tray open (1024 + frame),
# with a window manager as on a desktop.
e2e_ensure_display() {
    if [[ -z "${E2E_DISPLAY_STARTED-}" ]]; then
        export E2E_DISPLAY_STARTED=1
        exec xvfb-run -a -s "-screen 0 1280x1400x24" \
            bash "$CANTREL_SOURCE_DIR/tests/support/desktop.sh" run -- bash "$0" "$@"
    fi
}

source "$CANTREL_SOURCE_DIR/tests/support/paced-sound-server.sh"

E2E_NAME=$(basename "$0" .sh)
E2E_APP_PID=""
E2E_FAILURES=()

e2e_log() { echo "[$E2E_NAME] $*"; }

# Records a failed check and goes on; e2e_finish reports them all.
e2e_check_failed() {
    E2E_FAILURES+=("$*")
    echo "CHECK FAILED: $*" >&2
}

# A failure after which the stage cannot go on.
e2e_fail() {
    echo "FAIL: $*" >&2
    e2e_screenshot "failure"
    [[ -n "${E2E_WORK-}" ]] && e2e_keep_recordings
    [[ -f "${E2E_WORK-}/app.log" ]] && { echo "--- application output"; tail -20 "$E2E_WORK/app.log"; } >&2
    exit 1
}

# Keeps the recordings of a failed run beside the screenshots.
e2e_keep_recordings() {
    local dir="$CANTREL_BUILD_DIR/artifacts/${E2E_NAME}_recordings"
    mkdir -p "$dir"
    cp "$E2E_WORK"/*.wav "$E2E_WORK"/*.txt "$E2E_SONGS"/*.wav "$dir/" 2>/dev/null
    cp "$E2E_WORK/app.log" "$dir/" 2>/dev/null
    true
}

e2e_finish() {
    if ((${#E2E_FAILURES[@]} > 0)); then
        e2e_keep_recordings
        echo "FAIL: ${#E2E_FAILURES[@]} check(s) failed:" >&2
        printf '  - %s\n' "${E2E_FAILURES[@]}" >&2
        exit 1
    fi
    echo "PASS"
    exit 0
}

e2e_wait_for() {
    local limit=$1; shift
    local deadline=$(( $(date +%s%N) + limit * 1000000000 ))
    until "$@" >/dev/null 2>&1; do
        (( $(date +%s%N) < deadline )) || return 1
        sleep 0.05
    done
}

# Starts the sound server (which gives HOME and XDG folders of its own, so the
# application sees no settings of the user) and a work folder with the songs.
e2e_begin() {
    command -v sox >/dev/null || e2e_fail "sox is missing"
    [[ -x "$E2E_AUDIO_CHECK" ]] || e2e_fail "the audio check tool is not built: $E2E_AUDIO_CHECK"
    paced_sound_server_start || e2e_fail "the test sound server did not start"
    E2E_WORK="$PACED_SOUND_DIR/work"
    E2E_SONGS="$E2E_WORK/songs"
    E2E_SETTINGS="$XDG_CONFIG_HOME/Cantrel Player.settings"
    mkdir -p "$E2E_SONGS"

    # The suite drives the toolkit's own file chooser. The toolkit hands the
    # chooser to zenity or kdialog when `which` finds them, so the application
    # is given a `which` that finds neither.
    E2E_TOOLS="$E2E_WORK/tools"
    mkdir -p "$E2E_TOOLS"
    cat >"$E2E_TOOLS/which" <<'WHICH'
#!/bin/sh
case "$1" in zenity|kdialog) exit 1 ;; esac
exec /usr/bin/which "$@"
WHICH
    chmod +x "$E2E_TOOLS/which"
    trap e2e_cleanup EXIT
}

e2e_cleanup() {
    e2e_kill_app
    paced_sound_server_stop
}

# The three practice songs, at the rate the application's device runs at:
#   alpha: band-limited noise, so every stretch of it can be found again;
#   bravo: a 440 Hz tone that sounds for 0.7 s of every second;
#   charlie: a steady 660 Hz tone.
e2e_make_songs() {
    sox -n -r 44100 -c 2 -b 16 "$E2E_SONGS/alpha.wav" synth 8 whitenoise lowpass 7000 gain -4 2>/dev/null
    sox -n -r 44100 -c 2 -b 16 "$E2E_SONGS/bravo.wav" synth 10 sine 440 gain -3 \
        trim 0 10 2>/dev/null
    # Gate bravo: 0.7 s on, 0.3 s off, ten times.
    local parts=() i
    for i in $(seq 0 9); do
        sox "$E2E_SONGS/bravo.wav" "$E2E_WORK/part$i.wav" trim "$i" 0.7 pad 0 0.3
        parts+=("$E2E_WORK/part$i.wav")
    done
    sox "${parts[@]}" "$E2E_WORK/bravo-gated.wav"
    mv "$E2E_WORK/bravo-gated.wav" "$E2E_SONGS/bravo.wav"
    rm -f "${parts[@]}"
    sox -n -r 44100 -c 2 -b 16 "$E2E_SONGS/charlie.wav" synth 6 sine 660 gain -3
}

e2e_app_running() { [[ -n "$E2E_APP_PID" ]] && kill -0 "$E2E_APP_PID" 2>/dev/null; }

e2e_window_id() {
    xdotool search --onlyvisible --name '^Cantrel Player$' 2>/dev/null | head -1 | grep .
}

# Starts the application from the songs folder, so the file chooser opens
# there, and waits for its window; the window manager gives it the focus.
e2e_launch_app() {
    (cd "$E2E_SONGS" && PATH="$E2E_TOOLS:$PATH" exec "$CANTREL_APP") >>"$E2E_WORK/app.log" 2>&1 &
    E2E_APP_PID=$!
    e2e_wait_for 30 e2e_window_id || e2e_fail "no window titled 'Cantrel Player' within 30 s"
    E2E_WID=$(e2e_window_id)
    e2e_wait_for 10 e2e_window_has_editor || e2e_fail "the window never got the editor's size"
    e2e_locate_editor
}

e2e_window_has_input_focus() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$E2E_WID" ]]; }

# As e2e_launch_app, then makes sure the window has the keyboard.
e2e_start_app() {
    e2e_launch_app
    e2e_focus_window
}

e2e_window_height() {
    eval "$(xdotool getwindowgeometry --shell "$E2E_WID")"
    echo "$HEIGHT"
}

e2e_window_has_editor() {
    eval "$(xdotool getwindowgeometry --shell "$E2E_WID")"
    (( WIDTH >= 900 && HEIGHT >= 772 ))
}

# Screen position of the editor's top-left corner: the frame is as wide on
# the left as on the right, and the title bar takes the rest of the height.
e2e_locate_editor() {
    eval "$(xdotool getwindowgeometry --shell "$E2E_WID")"
    local border=$(( (WIDTH - 900) / 2 ))
    local editorHeight=772
    (( HEIGHT - 2 * border >= 1024 )) && editorHeight=1024
    E2E_OX=$(( X + border ))
    E2E_OY=$(( Y + HEIGHT - border - editorHeight ))
}

# Clicks the centre of an editor rectangle (x y width height, editor pixels).
e2e_click() {
    xdotool mousemove --sync $(( E2E_OX + $1 + $3 / 2 )) $(( E2E_OY + $2 + $4 / 2 )) click 1
}

e2e_double_click() {
    xdotool mousemove --sync $(( E2E_OX + $1 + $3 / 2 )) $(( E2E_OY + $2 + $4 / 2 )) click --repeat 2 --delay 80 1
}

e2e_key() { xdotool key --delay 30 "$@"; }
e2e_type() { xdotool type --delay 30 "$1"; }

# Editor rectangles of the controls this suite uses.
E2E_DELETE_LIBRARY="628 40 36 36"
E2E_NEW_LIBRARY="668 40 36 36"
E2E_LIBRARY_NAME="708 40 100 36"      # the name part of the library box (not its arrow)
E2E_LIBRARY_ARROW="822 40 24 36"
E2E_ADD_SONG="570 270 132 38"
E2E_REMOVE_SONG="712 270 134 38"
E2E_PLAY="54 328 120 38"
E2E_STOP="184 328 104 38"
E2E_SPEED_VALUE_BOX="92 691 96 16"    # below the speed knob's ring
E2E_PITCH_VALUE_BOX="268 691 96 16"
E2E_TUNER_TAB="394 724 112 22"        # tray closed; open: y 976
e2e_song_row() { echo "54 $(( 146 + 24 * $1 )) 792 24"; }

e2e_screenshot() {
    local dir="$CANTREL_BUILD_DIR/artifacts"
    mkdir -p "$dir"
    import -window root "$dir/${E2E_NAME}_$1.png" 2>/dev/null || true
}

# RGB of one editor pixel as six hex digits.
e2e_editor_pixel() {
    import -window root -depth 8 -crop "1x1+$(( E2E_OX + $1 ))+$(( E2E_OY + $2 ))" txt:- 2>/dev/null \
        | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tr 'A-F' 'a-f'
}

# The tuner gauge's 51 segments cover -50..+50 cents, 15.39 pixels apart from
# x 59 of the editor, centred at y 870 (tray open).
e2e_gauge_segment_x() { awk -v i="$1" 'BEGIN { printf "%d", 28 + 31 + i * 15.392 + 6.2 }'; }

# True when segment $1 shows the colour $2 (six hex digits), give or take 16.
e2e_gauge_segment_lit_in() {
    local rgb
    rgb=$(e2e_editor_pixel "$(e2e_gauge_segment_x "$1")" 870)
    [[ -n "$rgb" ]] || return 1
    awk -v r=$((16#${rgb:0:2})) -v g=$((16#${rgb:2:2})) -v b=$((16#${rgb:4:2})) \
        -v er=$((16#${2:0:2})) -v eg=$((16#${2:2:2})) -v eb=$((16#${2:4:2})) \
        'function d(x) { return x < 0 ? -x : x } BEGIN { exit !(d(r - er) <= 16 && d(g - eg) <= 16 && d(b - eb) <= 16) }'
}

e2e_gauge_segment_dark() {
    local rgb
    rgb=$(e2e_editor_pixel "$(e2e_gauge_segment_x "$1")" 870)
    [[ -n "$rgb" ]] && (( 16#${rgb:0:2} < 150 && 16#${rgb:2:2} < 150 ))
}

# Checks within 10 s that segments $1 to $2 are lit in colour $3 and the two
# on either side of them are dark; $4 names the reading.
e2e_check_gauge_reads() {
    local first=$1 last=$2 colour=$3 reading=$4 segment i lit=""
    all_lit() { local j; for j in $(seq "$first" "$last"); do e2e_gauge_segment_lit_in "$j" "$colour" || return 1; done; }
    if e2e_wait_for 10 all_lit; then
        for segment in $(( first - 2 )) $(( first - 1 )) $(( last + 1 )) $(( last + 2 )); do
            e2e_gauge_segment_dark "$segment" \
                || e2e_check_failed "segment $segment is lit beside segments $first-$last: the reading is not $reading"
        done
    else
        for i in $(seq 0 50); do e2e_gauge_segment_dark "$i" || lit+=" $i"; done
        e2e_check_failed "the tuner does not show $reading (segments $first-$last not lit in #$colour; lit:${lit:- none})"
    fi
}

e2e_state() { "$CANTREL_SETTINGS_TOOL" state "$E2E_SETTINGS" 2>/dev/null; }
e2e_setting() { "$CANTREL_SETTINGS_TOOL" value "$E2E_SETTINGS" "$1" 2>/dev/null; }

# Evaluates an XPath expression on the saved processor state, e.g.
# e2e_state_query 'count(/PARAMETERS/LIBRARY)'.
e2e_state_query() {
    e2e_state | xmllint --xpath "$1" - 2>/dev/null
}

# The application's file chooser, found by its title.
e2e_chooser_id() {
    xdotool search --onlyvisible --name '^Add practice audio$' 2>/dev/null | head -1 | grep .
}

e2e_chooser_lists_files() {
    local rgb
    rgb=$(import -window root -depth 8 -crop "1x1+$(( $1 + 38 ))+$(( $2 + 96 ))" txt:- 2>/dev/null | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p')
    [[ -n "$rgb" ]] && (( 16#${rgb:0:2} > 180 && 16#${rgb:2:2} > 180 ))
}

# Adds every song of the songs folder through "+  Add Song": the chooser opens
# in the folder the application started in; click the first file, shift-click
# the last, press "Open".
e2e_add_songs_through_chooser() {
    local count=$1
    e2e_click $E2E_ADD_SONG
    e2e_wait_for 10 e2e_chooser_id || e2e_fail "\"+  Add Song\" opened no window titled \"Add practice audio\""
    local chooser
    chooser=$(e2e_chooser_id)
    eval "$(xdotool getwindowgeometry --shell "$chooser")"
    # The chooser lists the files in rows of 22 pixels from y 94 of its window.
    # The folder is read on a background thread: wait for the first file's icon.
    e2e_wait_for 10 e2e_chooser_lists_files "$X" "$Y" || e2e_fail "the file chooser lists no files"
    xdotool mousemove --sync $(( X + 90 )) $(( Y + 94 )) click 1
    xdotool keydown shift mousemove --sync $(( X + 90 )) $(( Y + 94 + 22 * (count - 1) )) click 1 keyup shift
    e2e_screenshot "chooser"
    xdotool mousemove --sync $(( X + WIDTH - 57 )) $(( Y + HEIGHT - 24 )) click 1
    e2e_wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Add practice audio$' | grep -q ." \
        || e2e_fail "the file chooser did not close after \"Open\""
    e2e_focus_window
}

# Gives the main window the keyboard focus again, as a click on its title bar would.
e2e_focus_window() {
    xdotool windowfocus --sync "$E2E_WID" 2>/dev/null
    sleep 0.1  # the toolkit hands the focus to the editor on the focus event
}

# Quits with the title-bar close button and waits for the process to end.
e2e_close_app() {
    local attempt
    for attempt in 1 2 3 4 5; do
        e2e_app_running || break
        eval "$(xdotool getwindowgeometry --shell "$E2E_WID" 2>/dev/null)" || break
        xdotool mousemove --sync $(( X + WIDTH - 14 )) $(( Y + 12 )) click 1
        e2e_wait_for 5 bash -c "! kill -0 $E2E_APP_PID" && break
    done
    e2e_wait_for 10 bash -c "! kill -0 $E2E_APP_PID" || e2e_fail "the application did not quit"
    wait "$E2E_APP_PID"
    local status=$?
    E2E_APP_PID=""
    (( status == 0 )) || e2e_check_failed "the application exited with status $status"
}

# The system's quit request (SIGTERM), then waits for the process to end.
e2e_quit_app() {
    kill -TERM "$E2E_APP_PID"
    e2e_wait_for 20 bash -c "! kill -0 $E2E_APP_PID" || e2e_fail "the quit request did not end the application within 20 s"
    wait "$E2E_APP_PID"
    local status=$?
    E2E_APP_PID=""
    (( status == 0 )) || e2e_check_failed "the application exited with status $status after the quit request"
}

e2e_kill_app() {
    if e2e_app_running; then
        kill -TERM "$E2E_APP_PID" 2>/dev/null
        e2e_wait_for 10 bash -c "! kill -0 $E2E_APP_PID" || kill -KILL "$E2E_APP_PID" 2>/dev/null
        wait "$E2E_APP_PID" 2>/dev/null
    fi
    E2E_APP_PID=""
}

# Records the output for a while; converts it to 44.1 kHz mono-compatible WAV.
e2e_record() {
    local file=$1 seconds=$2
    paced_sound_server_record_output "$E2E_WORK/raw.wav" || e2e_fail "the recorder did not connect"
    # The measurement itself: the sound server plays in real time.
    sleep "$seconds"
    paced_sound_server_stop_recording
    sox "$E2E_WORK/raw.wav" -r 44100 "$file" 2>/dev/null || e2e_fail "the recording is unreadable"
}

# Sets a knob by typing into its value box (a double click opens it).
e2e_set_knob_text() {
    local box=$1 text=$2
    e2e_double_click $box
    sleep 0.2
    e2e_key ctrl+a
    e2e_type "$text"
    e2e_key Return
}

# Reads one key=value line of the audio check tool's output.
e2e_value() { sed -n "s/^$1=//p" | head -1; }

# Floating-point comparison: e2e_within VALUE LOW HIGH
e2e_within() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v != "" && v >= lo && v <= hi) }'; }
