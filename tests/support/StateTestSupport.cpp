/*
 * Helpers for processor state tests: they build and unpack framed state blocks, save and restore a
 * processor's state, read and set parameters by ID, and check or print everything a restore
 * touches. The block helpers share one layout: two ints (a fixed magic value, then a length), the
 * UTF-8 text, and a zero byte. invariantFailures and describe both walk the IDs in parameterIds
 * and read the library under the processor's libraryLock. A processor filled by
 * fillWithExampleState can be saved with stateOf, restored into another with restore, and compared
 * through describe and invariantFailures.
 */
#include "StateTestSupport.h"

#include <cmath>
#include <set>

namespace StateTestSupport
{
namespace
{
// Doubles go through juce::var's text conversion, while integer fields in describe go through
// juce::String directly.
juce::String numberText (double value) { return juce::var (value).toString(); }

// The five parameters that invariantFailures range-checks and describe prints; this order is the
// order of describe's first lines.
const char* const parameterIds[] = { "songVolume", "baseSpeed", "pitchSemitones", "halfSpeed", "muteSong" };
} // namespace

juce::MemoryBlock blockFromText (const juce::String& text)
{
    // The length field counts only the text's UTF-8 bytes, not the trailing zero byte.
    return blockFromText (text, (juce::uint32) text.getNumBytesAsUTF8(), true);
}

juce::MemoryBlock blockFromText (const juce::String& text, juce::uint32 lengthField, bool withZeroByte)
{
    juce::MemoryOutputStream out;
    // Both ints go out through MemoryOutputStream::writeInt, so the header is always 8 bytes;
    // textOf relies on that offset.
    out.writeInt ((int) 0x21324356);
    out.writeInt ((int) lengthField);
    // Writes the raw text bytes without a terminator, whatever lengthField claims, so a mismatched
    // length field can be tested against the real text.
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (withZeroByte)
        out.writeByte (0);

    return out.getMemoryBlock();
}

juce::String documentText (const juce::String& rootAttributes, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS " + rootAttributes + ">" + children + "</PARAMETERS>";
}

juce::String textOf (const juce::MemoryBlock& block)
{
    // Anything shorter than the 8-byte header plus the zero byte has no text. For example, a block
    // for "abc" is 8 + 3 + 1 = 12 bytes, and the read below takes 12 - 9 = 3 bytes from offset 8.
    if (block.getSize() < 9)
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

juce::MemoryBlock stateOf (CantrelPlayerAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (CantrelPlayerAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

float parameterValue (CantrelPlayerAudioProcessor& processor, const char* id)
{
    // Reads the plain value in the parameter's own range, not the normalised 0..1 value.
    return processor.parameters.getRawParameterValue (id)->load();
}

void setParameterValue (CantrelPlayerAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    // Takes a plain value and converts it to 0..1 with the parameter's range before sending it.
    // Listeners and the host see the change as if a user made it.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

std::vector<std::string> invariantFailures (CantrelPlayerAudioProcessor& processor)
{
    std::vector<std::string> failures;
    auto fail = [&failures] (const juce::String& text) { failures.push_back (text.toStdString()); };

    // The lock is held to the end, so the library, the selection and currentSongIndex are all read
    // in one consistent state.
    const juce::ScopedLock sl (processor.libraryLock);
    const auto& library = processor.library;

    if (library.libraries.empty())
    {
        fail ("no library");
        return failures;
    }

    // Both early returns guard the later indexing of libraries[activeLibrary].
    if (library.activeLibrary < 0 || library.activeLibrary >= (int) library.libraries.size())
    {
        fail ("active library out of range: " + juce::String (library.activeLibrary));
        return failures;
    }

    std::set<juce::String> upperNames;

    for (const auto& entry : library.libraries)
    {
        const auto label = "library '" + entry.name + "': ";

        if (entry.name.isEmpty() || entry.name != entry.name.trim())
            fail (label + "name empty or not trimmed");

        // Only more than 999 libraries of one name may leave names equal.
        if (! upperNames.insert (entry.name.toUpperCase()).second && library.libraries.size() <= 999)
            fail (label + "name not unique ignoring case");

        if ((int) entry.songs.size() > CantrelLibrary::maxSongsPerLibrary)
            fail (label + "more than 100 songs");

        const auto count = (int) entry.songs.size();
        const auto selection = entry.selectedSongIndex;

        // An empty library must have selection -1. Otherwise the selection must lie in 0..count-1,
        // so count 2 with selection 2 fails, and count 0 with selection 0 fails.
        if (count == 0 ? selection != -1 : (selection < 0 || selection >= count))
            fail (label + "selection " + juce::String (selection) + " with " + juce::String (count) + " songs");

        for (const auto& song : entry.songs)
        {
            if (! std::isfinite (song.duration) || ! std::isfinite (song.volumeDb) || ! std::isfinite (song.baseSpeed)
                || ! std::isfinite (song.detectedCents) || ! std::isfinite (song.tunedSpeed))
                fail (label + "song '" + song.title + "' holds a number that is not finite");

            if (song.pitchSemitones < -12 || song.pitchSemitones > 12 || song.suggestedPitch < -12 || song.suggestedPitch > 12)
                fail (label + "song '" + song.title + "' pitch out of range");
        }
    }

    const auto& active = library.libraries[(size_t) library.activeLibrary];

    // The audio-side song index must match the active library's selection.
    if (processor.currentSongIndex.load() != active.selectedSongIndex)
        fail ("currentSongIndex " + juce::String (processor.currentSongIndex.load()) + " differs from the selection "
              + juce::String (active.selectedSongIndex));

    for (const auto* id : parameterIds)
    {
        auto* parameter = processor.parameters.getParameter (id);
        const auto value = parameterValue (processor, id);
        const auto range = processor.parameters.getParameterRange (id);

        // The value must be finite and lie inside the parameter's normalisable range, ends
        // included.
        if (parameter == nullptr || ! std::isfinite (value) || value < range.start || value > range.end)
            fail (juce::String ("parameter ") + id + " = " + juce::String (value));
    }

    // A negative song duration is treated as 0, so the loop must then be 0 .. 0.
    const auto maxDuration = juce::jmax (library.getSelectedSong().duration, 0.0);
    const auto start = processor.loopStartSeconds.load();
    const auto end = processor.loopEndSeconds.load();

    // The loop must satisfy 0 ≤ start ≤ end ≤ song duration. In the example state, 12.5 .. 20.125
    // inside a 183.5 s song passes.
    if (! std::isfinite (start) || ! std::isfinite (end) || start < 0.0 || end < start || end > maxDuration)
        fail ("loop " + juce::String (start) + " .. " + juce::String (end) + " outside 0 .. " + juce::String (maxDuration));

    // An empty loop (end equal to start) is allowed only while looping is off.
    if (processor.loopEnabled.load() && ! (end > start))
        fail ("loop enabled while empty");

    const auto referenceA = processor.tunerReferenceA.load();
    if (! std::isfinite (referenceA) || referenceA < 430.0f || referenceA > 450.0f)
        fail ("reference A " + juce::String (referenceA));

    return failures;
}

juce::String describe (CantrelPlayerAudioProcessor& processor)
{
    juce::StringArray lines;

    for (const auto* id : parameterIds)
        lines.add (juce::String (id) + " " + numberText (parameterValue (processor, id)));

    // Parameters, loop and tuner are atomics read before the lock is taken; only the library part
    // below is read under libraryLock.
    lines.add ("loop " + juce::String (processor.loopEnabled.load() ? "on " : "off ")
               + numberText (processor.loopStartSeconds.load()) + " .. " + numberText (processor.loopEndSeconds.load()));
    lines.add ("tray " + juce::String (processor.tunerTrayOpen.load() ? "open" : "closed")
               + ", reference A " + numberText (processor.tunerReferenceA.load()));

    const juce::ScopedLock sl (processor.libraryLock);
    lines.add ("active library " + juce::String (processor.library.activeLibrary)
               + ", current song " + juce::String (processor.currentSongIndex.load()));

    for (const auto& entry : processor.library.libraries)
    {
        lines.add ("LIBRARY [" + entry.name + "] selected " + juce::String (entry.selectedSongIndex));

        for (const auto& song : entry.songs)
            lines.add ("  SONG [" + song.file.getFullPathName() + "] [" + song.title + "] "
                       + numberText (song.duration) + " s, " + numberText (song.volumeDb) + " dB, "
                       + numberText (song.baseSpeed) + " %, " + juce::String (song.pitchSemitones) + " st, half "
                       + juce::String ((int) song.halfSpeed) + ", managed " + juce::String ((int) song.managedCopy)
                       + ", analysed " + juce::String ((int) song.tuningAnalysed) + ", "
                       + numberText (song.detectedCents) + " cents, tuned " + numberText (song.tunedSpeed)
                       + " %, suggested " + juce::String (song.suggestedPitch) + ", [" + song.confidence + "]");
    }

    return lines.joinIntoString ("\n");
}

void fillWithExampleState (CantrelPlayerAudioProcessor& processor)
{
    CantrelLibrary::Song scale;
    scale.file = juce::File ("/home/player/Music/Major scale.wav");
    scale.title = "Major scale";
    scale.duration = 95.0;

    CantrelLibrary::Song etude;
    // The path and title hold &, <, > and quotes, which XML must escape, so a round trip through
    // the state text exercises escaping.
    etude.file = juce::File ("/home/player/Music/Etude & <Friends>.aiff");
    etude.title = "Etude \"one\" & <two>";
    // Many decimal places test whether durations survive the number round trip exactly.
    etude.duration = 183.51234567;
    etude.volumeDb = -3.0f;
    etude.baseSpeed = 85.25f;
    etude.pitchSemitones = -2;
    etude.halfSpeed = true;
    etude.managedCopy = true;
    etude.tuningAnalysed = true;
    etude.detectedCents = -37.5f;
    etude.tunedSpeed = 102.19f;
    etude.suggestedPitch = 1;
    etude.confidence = "High";

    {
        const juce::ScopedLock sl (processor.libraryLock);
        auto& library = processor.library;
        // The song structures are changed only under libraryLock. currentSongIndex is set to 1 to
        // equal the active library's selectedSongIndex, so invariantFailures finds nothing.
        library.libraries.resize (2);
        library.libraries[0].name = "Default";
        library.libraries[0].songs = { scale };
        library.libraries[0].selectedSongIndex = 0;
        library.libraries[1].name = "Scales";
        library.libraries[1].songs = { scale, etude };
        library.libraries[1].selectedSongIndex = 1;
        library.activeLibrary = 1;
        processor.currentSongIndex = 1;
    }

    // The parameters mirror the selected song's settings and are set after the lock is released.
    // The flags are switched on so that they differ from a fresh processor.
    setParameterValue (processor, "songVolume", etude.volumeDb);
    setParameterValue (processor, "baseSpeed", etude.baseSpeed);
    setParameterValue (processor, "pitchSemitones", (float) etude.pitchSemitones);
    setParameterValue (processor, "halfSpeed", 1.0f);
    setParameterValue (processor, "muteSong", 1.0f);

    // The loop lies inside the etude's duration. A reference A of 442.5 is within the 430..450
    // range checked by invariantFailures.
    processor.loopStartSeconds = 12.5;
    processor.loopEndSeconds = 20.125;
    processor.loopEnabled = true;
    processor.tunerTrayOpen = true;
    processor.tunerReferenceA = 442.5f;
}
} // namespace StateTestSupport
