#!/usr/bin/env bash
# A musician's first session: the window comes up with one empty library
# "Default" and plays through the sound server's output; three songs are added
# through the file chooser and one of them is selected in the list.
source "$CANTREL_SOURCE_DIR/tests/support/e2e-musician-lib.sh"
e2e_ensure_display "$@"
e2e_begin
e2e_make_songs

e2e_log "first start"
e2e_start_app
e2e_screenshot "1_first_start"

setup=$(e2e_setting audioSetup)
grep -q 'audioOutputDeviceName="[^"]*PulseAudio[^"]*"' <<<"$setup" \
    || e2e_check_failed "the start-up device selection did not name the sound server's output: $setup"

e2e_close_app
[[ $(e2e_state_query 'count(/PARAMETERS/LIBRARY)') == 1 ]] \
    || e2e_check_failed "a first start should save exactly one library; state: $(e2e_state)"
[[ $(e2e_state_query 'string(/PARAMETERS/LIBRARY[1]/@name)') == Default ]] \
    || e2e_check_failed "the first library is not named \"Default\""
[[ $(e2e_state_query 'count(//SONG)') == 0 ]] || e2e_check_failed "the first library is not empty"

e2e_log "adding three songs through the file chooser"
e2e_start_app
e2e_add_songs_through_chooser 3
# The list shows the three titles; selecting the second row makes it current.
e2e_click $(e2e_song_row 1)
e2e_screenshot "2_three_songs_second_selected"
e2e_close_app

[[ $(e2e_state_query 'count(/PARAMETERS/LIBRARY[1]/SONG)') == 3 ]] \
    || e2e_fail "the library does not hold the three chosen songs; state: $(e2e_state)"
index=1
for title in alpha bravo charlie; do
    [[ $(e2e_state_query "string(/PARAMETERS/LIBRARY[1]/SONG[$index]/@title)") == "$title" ]] \
        || e2e_check_failed "song $index is not titled $title"
    [[ $(e2e_state_query "string(/PARAMETERS/LIBRARY[1]/SONG[$index]/@path)") == "$E2E_SONGS/$title.wav" ]] \
        || e2e_check_failed "song $index does not refer to $E2E_SONGS/$title.wav"
    [[ $(e2e_state_query "string(/PARAMETERS/LIBRARY[1]/SONG[$index]/@managedCopy)") == 0 ]] \
        || e2e_check_failed "an added song must be a reference, not a managed copy"
    index=$((index + 1))
done
duration=$(e2e_state_query 'string(/PARAMETERS/LIBRARY[1]/SONG[2]/@duration)')
e2e_within "$duration" 9.99 10.01 || e2e_check_failed "bravo's duration is $duration, not 10 s"
[[ $(e2e_state_query 'string(/PARAMETERS/LIBRARY[1]/@selectedSongIndex)') == 1 ]] \
    || e2e_check_failed "the clicked second song is not the selected one"

e2e_finish
