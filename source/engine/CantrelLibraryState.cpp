/*
 * Rebuilds the library collection from a saved state tree. readState turns the SONG children of
 * each LIBRARY child into songs through songFromTree, clamps each library's selection and makes
 * each name unique when case is ignored. A state with no LIBRARY child is read as one Default
 * library holding the songs under the root. The collection is replaced only after everything is
 * read; then the active library is chosen by name, and the root's currentSongIndex fills in its
 * selection when it had none of its own.
 */
#include "CantrelLibrary.h"
#include "StateValues.h"

#include <cmath>
#include <map>
#include <set>

using namespace CantrelStateValues;

namespace
{
constexpr int maxNameSuffix = 999;

// Library names must differ when case is ignored. Names are compared through
// their upper-case form, which is how the toolkit compares ignoring case.
class UniqueNames
{
public:
    juce::String makeUnique (const juce::String& base)
    {
        const auto baseKey = base.toUpperCase();

        // The first use of a name, in any case, is kept unchanged. Example: "Rock", "rock", "ROCK"
        // come back as "Rock", "rock 2", "ROCK 3".
        if (accepted.insert (baseKey).second)
            return base;

        // Names are only ever added, so a suffix found taken stays taken: each
        // base resumes where its last search stopped.
        auto& suffix = nextSuffix.try_emplace (baseKey, 2).first->second;

        // Suffixes run from 2 to maxNameSuffix; if all are taken, the base name is returned as it
        // is.
        for (; suffix <= maxNameSuffix; ++suffix)
        {
            const auto candidate = base + " " + juce::String (suffix);

            if (accepted.insert (candidate.toUpperCase()).second)
            {
                // Steps past the suffix just accepted, so the next duplicate of this base starts
                // from the one after it.
                ++suffix;
                return candidate;
            }
        }

        return base;
    }

private:
    std::set<juce::String> accepted;
    std::map<juce::String, int> nextSuffix;
};

// Clamps a stored index into the song list, or gives -1 for an empty list. With 3 songs, 7 becomes
// 2 and -1 becomes 0.
int selectionFor (int index, size_t songCount)
{
    if (songCount == 0)
        return -1;

    return juce::jlimit (0, (int) songCount - 1, index);
}

std::vector<CantrelLibrary::Song> songsUnder (const juce::ValueTree& parent)
{
    std::vector<CantrelLibrary::Song> songs;

    for (const auto& child : parent)
    {
        // The cap is checked before the type, so once maxSongsPerLibrary songs are read, every
        // later child is skipped.
        if ((int) songs.size() >= CantrelLibrary::maxSongsPerLibrary)
            break;

        if (child.hasType ("SONG"))
            songs.push_back (CantrelLibrary::songFromTree (child));
    }

    return songs;
}
} // namespace

CantrelLibrary::Song CantrelLibrary::songFromTree (const juce::ValueTree& songTree)
{
    Song song;

    const auto path = songTree.getProperty ("path").toString();
    if (path.isNotEmpty())
        song.file = juce::File (path);

    // A stored title is used even when it is empty; only a missing one falls back to the file name
    // without its extension.
    song.title = songTree.hasProperty ("title") ? songTree.getProperty ("title").toString()
                                                : song.file.getFileNameWithoutExtension();
    // Each reader is given the Song's own default as its fallback.
    song.duration = finiteDoubleOr (songTree, "duration", song.duration);
    song.volumeDb = finiteFloatOr (songTree, "volumeDb", song.volumeDb);
    song.baseSpeed = finiteFloatOr (songTree, "baseSpeed", song.baseSpeed);
    // Clamped to one octave either way: a stored 15 becomes 12.
    song.pitchSemitones = juce::jlimit (-12, 12, intOr (songTree, "pitchSemitones", song.pitchSemitones));
    song.halfSpeed = boolOr (songTree, "halfSpeed", song.halfSpeed);
    song.managedCopy = boolOr (songTree, "managedCopy", song.managedCopy);
    song.tuningAnalysed = boolOr (songTree, "tuningAnalysed", song.tuningAnalysed);
    song.detectedCents = finiteFloatOr (songTree, "detectedCents", song.detectedCents);
    song.tunedSpeed = finiteFloatOr (songTree, "tunedSpeed", song.tunedSpeed);

    if (songTree.hasProperty ("suggestedPitch"))
    {
        song.suggestedPitch = juce::jlimit (-12, 12, intOr (songTree, "suggestedPitch", 0));
    }
    else if (song.tuningAnalysed)
    {
        // Older states kept only the cents; nearbyint rounds halves to even.
        const auto semitones = std::nearbyint (song.detectedCents / -100.0f);
        // Example: 150 detected cents gives -1.5, which rounds to -2; 250 cents gives -2.5, which
        // also rounds to -2.
        song.suggestedPitch = (int) juce::jlimit (-12.0f, 12.0f, semitones);
    }

    if (songTree.hasProperty ("confidence"))
        song.confidence = songTree.getProperty ("confidence").toString();

    return song;
}

void CantrelLibrary::readState (const juce::ValueTree& state)
{
    struct RestoredLibrary
    {
        Library library;
        bool hasSelectedSongIndex = false;
    };

    // Read once. It selects the song in the legacy list, and later becomes the active library's
    // selection when that library stored none.
    const auto cur = intOr (state, "currentSongIndex", -1);

    std::vector<RestoredLibrary> restored;
    UniqueNames names;

    for (const auto& child : state)
    {
        if (! child.hasType ("LIBRARY"))
            continue;

        auto name = child.getProperty ("name").toString().trim();
        if (name.isEmpty())
            name = "Default";

        RestoredLibrary entry;
        entry.library.songs = songsUnder (child);
        // Recorded separately, because selectionFor below always yields an index, with 0 standing
        // in when the property is absent.
        entry.hasSelectedSongIndex = child.hasProperty ("selectedSongIndex");
        entry.library.selectedSongIndex = selectionFor (intOr (child, "selectedSongIndex", 0), entry.library.songs.size());
        // Names are made unique in tree order after trimming, so the first library keeps its name
        // and later clashes get a suffix.
        entry.library.name = names.makeUnique (name);
        restored.push_back (std::move (entry));
    }

    // Older states kept one list of songs directly under the root.
    if (restored.empty())
    {
        RestoredLibrary legacy;
        legacy.library.name = "Default";
        legacy.library.songs = songsUnder (state);
        legacy.library.selectedSongIndex = selectionFor (cur, legacy.library.songs.size());
        // Counted as having a selection, because cur was already applied on the line above.
        legacy.hasSelectedSongIndex = true;
        restored.push_back (std::move (legacy));
    }

    const auto activeName = state.getProperty ("activeLibrary").toString();

    libraries.clear();
    activeLibrary = 0;
    bool activeFound = false;

    for (size_t i = 0; i < restored.size(); ++i)
    {
        // An exact, case-sensitive match against the names after they were made unique. The first
        // match wins; with no match, the first library stays active.
        if (! activeFound && activeName.isNotEmpty() && restored[i].library.name == activeName)
        {
            activeLibrary = (int) i;
            activeFound = true;
        }
    }

    // Read before the entries are moved out of restored.
    const bool activeHadSelection = restored[(size_t) activeLibrary].hasSelectedSongIndex;

    for (auto& entry : restored)
        libraries.push_back (std::move (entry.library));

    // The root's currentSongIndex applies only when it is stored and the active library had no
    // selection of its own.
    if (! activeHadSelection && state.hasProperty ("currentSongIndex"))
    {
        auto& active = libraries[(size_t) activeLibrary];
        active.selectedSongIndex = selectionFor (cur, active.songs.size());
    }
}
