#!/usr/bin/env bash
# Organising songs, then coming back the next day: libraries are created,
# renamed and deleted, a song is removed, the application is asked to quit
# while a dialog is open, and the next start brings everything back.
source "$CANTREL_SOURCE_DIR/tests/support/e2e-musician-lib.sh"
e2e_ensure_display "$@"
e2e_begin
e2e_make_songs
e2e_start_app
e2e_add_songs_through_chooser 3

# Confirmations are drawn inside the editor, centred, in their background
# colour #1a1714; the library-name window is a window of its own.
dialog_pixels() {
    import -window root -depth 8 -crop "300x140+$(( E2E_OX + 300 ))+$(( E2E_OY + 320 ))" txt:- 2>/dev/null | grep -ci '#1A1714'
}
dialog_shown() { (( $(dialog_pixels) > 2000 )); }
dialog_gone() { (( $(dialog_pixels) < 200 )); }
window_shown() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 | grep .; }
window_gone() { ! window_shown "$1"; }
window_has_input_focus() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$(window_shown "$1")" ]]; }

# Without a compositor, the area a closed window leaves may keep its picture
# until the main window is exposed again; mapping it anew repaints it whole.
repaint_main_window() {
    e2e_wait_for 2 dialog_gone && return
    e2e_log "a closed window left its picture behind: mapping the main window anew"
    xdotool windowunmap --sync "$E2E_WID" windowmap --sync "$E2E_WID" 2>/dev/null
    e2e_focus_window
    e2e_wait_for 5 dialog_gone || e2e_fail "the screen still shows a closed dialog"
}

# Answers the library-name window: type the name, Return presses "OK".
answer_name_window() {
    local title=$1 text=$2
    e2e_wait_for 10 window_shown "$title" || e2e_fail "no window \"$title\" appeared"
    # No click into the field: the window has the keyboard in it by itself.
    e2e_wait_for 10 window_has_input_focus "$title" || e2e_fail "the window \"$title\" did not get the input focus"
    e2e_key ctrl+a
    e2e_type "$text"
    e2e_screenshot "dialog_${title// /_}"
    e2e_key Return
    e2e_wait_for 10 window_gone "$title" || e2e_fail "the window \"$title\" did not close on Return"
    e2e_focus_window
    repaint_main_window
}

# Answers a confirmation: Return presses its first button.
answer_confirmation() {
    local title=$1
    e2e_wait_for 10 dialog_shown || e2e_fail "no confirmation \"$title\" appeared"
    e2e_screenshot "dialog_${title// /_}"
    e2e_key Return
    e2e_wait_for 10 dialog_gone || e2e_fail "the confirmation \"$title\" did not close on Return"
}

e2e_log "bravo at 80 % and +2 semitones; charlie removed"
e2e_click $(e2e_song_row 1)
e2e_set_knob_text "$E2E_SPEED_VALUE_BOX" 80
e2e_set_knob_text "$E2E_PITCH_VALUE_BOX" 2
e2e_click $(e2e_song_row 2)
e2e_click $E2E_REMOVE_SONG
answer_confirmation "Remove this song?"
e2e_screenshot "1_charlie_removed"

e2e_log "library Jazz created with alpha, renamed to Jazz Standards"
e2e_click $E2E_NEW_LIBRARY
answer_name_window "New library" "Jazz"
e2e_add_songs_through_chooser 1
e2e_click $E2E_LIBRARY_NAME
answer_name_window "Rename library" "Jazz Standards"
e2e_screenshot "2_jazz_standards"

e2e_log "library Scratch created and deleted"
e2e_click $E2E_NEW_LIBRARY
answer_name_window "New library" "Scratch"
e2e_click $E2E_DELETE_LIBRARY
answer_confirmation "Delete this library?"
e2e_screenshot "3_scratch_deleted"

e2e_log "tuner tray left open"
closed_height=$(e2e_window_height)
e2e_click $E2E_TUNER_TAB
tray_open() { (( $(e2e_window_height) >= closed_height + 252 )); }
if e2e_wait_for 10 tray_open; then
    e2e_locate_editor
else
    e2e_check_failed "the TUNER tab did not open the tray"
fi

e2e_log "quit requested while the New library dialog is open"
e2e_click $E2E_NEW_LIBRARY
e2e_wait_for 10 window_shown "New library" || e2e_fail "no window \"New library\" appeared"
e2e_wait_for 10 window_has_input_focus "New library" || e2e_fail "the window \"New library\" did not get the input focus"
e2e_type "Never"
e2e_screenshot "4_quit_with_dialog_open"
e2e_quit_app

expect_state() {
    local query=$1 expected=$2 what=$3 actual
    actual=$(e2e_state_query "$query")
    [[ "$actual" == "$expected" ]] || e2e_check_failed "$what: expected '$expected', found '$actual'"
}
check_saved_state() {
    local when=$1
    if [[ $(e2e_state_query 'count(/PARAMETERS/LIBRARY)') == 0 ]]; then
        e2e_check_failed "$when: the saved state holds no libraries at all: $(e2e_state | head -c 300)"
        return
    fi
    expect_state 'count(/PARAMETERS/LIBRARY)' 2 "$when: number of libraries (the dismissed dialog must create none)"
    expect_state 'string(/PARAMETERS/LIBRARY[1]/@name)' Default "$when: first library"
    expect_state 'string(/PARAMETERS/LIBRARY[2]/@name)' "Jazz Standards" "$when: second library"
    expect_state 'string(/PARAMETERS/@activeLibrary)' "Jazz Standards" "$when: active library"
    expect_state 'count(/PARAMETERS/LIBRARY[1]/SONG)' 2 "$when: songs left in Default after the removal"
    expect_state 'string(/PARAMETERS/LIBRARY[1]/SONG[1]/@title)' alpha "$when: Default's first song"
    expect_state 'string(/PARAMETERS/LIBRARY[1]/SONG[2]/@title)' bravo "$when: Default's second song"
    expect_state 'string(/PARAMETERS/LIBRARY[1]/SONG[2]/@path)' "$E2E_SONGS/bravo.wav" "$when: bravo's file"
    expect_state 'number(/PARAMETERS/LIBRARY[1]/SONG[2]/@baseSpeed)' 80 "$when: bravo's speed"
    expect_state 'number(/PARAMETERS/LIBRARY[1]/SONG[2]/@pitchSemitones)' 2 "$when: bravo's pitch"
    expect_state 'string(/PARAMETERS/LIBRARY[1]/@selectedSongIndex)' 1 "$when: Default's selected song (bravo, after charlie was removed)"
    expect_state 'count(/PARAMETERS/LIBRARY[2]/SONG)' 1 "$when: songs in Jazz Standards"
    expect_state 'string(/PARAMETERS/LIBRARY[2]/SONG[1]/@title)' alpha "$when: the song of Jazz Standards"
    expect_state 'string(/PARAMETERS/@tunerTrayOpen)' 1 "$when: tuner tray state"
}
check_saved_state "after the quit request"
[[ -f "$E2E_SONGS/charlie.wav" ]] || e2e_check_failed "removing a referenced song deleted its file"
cp "$E2E_SETTINGS" "$E2E_WORK/first-session.settings"
first_state=$(e2e_state)

e2e_log "starting again"
e2e_start_app
e2e_screenshot "5_restarted"
(( $(e2e_window_height) >= closed_height + 252 )) || e2e_check_failed "the tuner tray did not come back open"
grep -q 'audioInputDeviceName="[^"]' <<<"$(e2e_setting audioSetup)" \
    || e2e_check_failed "with the tray open at the last quit, the start did not choose an input device"
e2e_close_app
check_saved_state "after the second session"
[[ "$(e2e_state)" == "$first_state" ]] \
    || e2e_check_failed "the second session saved a different state: $(diff <(echo "$first_state" | xmllint --format -) <(e2e_state | xmllint --format -) | head -20)"

e2e_finish
