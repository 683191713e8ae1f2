#!/usr/bin/env bash
# Song files named in other alphabets: names in UTF-8 (accents, CJK, emoji)
# are added through the file chooser and come back after a restart under the
# very same paths. (A name that is not UTF-8 is refused by the add flow; the
# toolkit's chooser does not list such a name here, so the editor test
# SongAddWarning drives that case.)
source "$CANTREL_SOURCE_DIR/tests/support/e2e-musician-lib.sh"
e2e_ensure_display "$@"
e2e_begin

names=('café.wav' '練習曲.wav' '🎸 riff.wav')
sox -n -r 44100 -c 2 -b 16 "$E2E_WORK/tone.wav" synth 3 sine 440 gain -3 2>/dev/null
for name in "${names[@]}"; do cp "$E2E_WORK/tone.wav" "$E2E_SONGS/$name"; done

# The saved paths, in library order, one a line.
saved_paths() {
    local i
    for i in $(seq 1 "$(e2e_state_query 'count(//SONG)')"); do
        e2e_state_query "string(//SONG[$i]/@path)"
        echo
    done | grep . | sort
}
expected_paths() { for name in "${names[@]}"; do echo "$E2E_SONGS/$name"; done | sort; }

e2e_log "adding the three songs through the file chooser"
e2e_start_app
e2e_add_songs_through_chooser 3
e2e_screenshot "added"
e2e_close_app
[[ $(e2e_state_query 'count(//SONG)') == 3 ]] || e2e_fail "the library does not hold the three songs; state: $(e2e_state)"
[[ "$(saved_paths)" == "$(expected_paths)" ]] \
    || e2e_check_failed "the saved paths differ from the files: $(saved_paths)"

e2e_log "the next day"
e2e_start_app
e2e_screenshot "restarted"
e2e_close_app
[[ "$(saved_paths)" == "$(expected_paths)" ]] \
    || e2e_check_failed "after a restart the saved paths differ from the files: $(saved_paths)"
while IFS= read -r path; do
    [[ -f "$path" ]] || e2e_check_failed "after a restart a song refers to $path, which does not exist"
done < <(saved_paths)

e2e_finish
