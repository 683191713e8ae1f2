/*
 * Carries the user's transport and library commands to the shared transport and song list. Library
 * edits are made under libraryLock and transport changes under audioLock; here the library lock is
 * always released before the audio lock is taken. Selecting a song saves the old song's settings,
 * stops playback, applies the new song's stored settings as parameter gestures and posts a load.
 * loadCurrentSource later swaps in a reader for the file. Each seek ends by emptying the
 * stretcher, restarting the heard timeline and publishing state, so other threads see the new
 * position.
 */
#include "PluginProcessor.h"
#include "AudioFileOpening.h"

#include <cmath>

namespace
{
float rawValue (const juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    return parameters.getRawParameterValue (id)->load();
}

void setAsGesture (juce::AudioProcessorValueTreeState& parameters, const char* id, float plainValue)
{
    // Begin and end gestures make the host record this as one user edit. An unknown id is ignored.
    if (auto* parameter = parameters.getParameter (id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }
}
} // namespace

void CantrelPlayerAudioProcessor::selectSong (int index)
{
    playWhenLoaded = false;
    // Stores the outgoing song's current parameter values in its entry before the selection moves
    // on.
    syncCurrentSongFromParameters();

    {
        const juce::ScopedLock sl (libraryLock);
        auto& active = library.libraries[(size_t) library.activeLibrary];

        // The unsigned compare rejects negative and too-large indexes in one test: -1 becomes a
        // huge value.
        if ((unsigned int) index >= (unsigned int) active.songs.size())
            return;

        active.selectedSongIndex = index;
        currentSongIndex = index;
    }

    // Stops, rewinds, clears the loop, posts the load and applies the new
    // song's settings; only the change counter is left to this operation.
    activateCurrentSong (true);
    ++libraryVersion;
}

void CantrelPlayerAudioProcessor::applySongParameters (const CantrelLibrary::Song& song)
{
    setAsGesture (parameters, "songVolume", song.volumeDb);
    setAsGesture (parameters, "baseSpeed", song.baseSpeed);
    setAsGesture (parameters, "pitchSemitones", (float) song.pitchSemitones);
    setAsGesture (parameters, "halfSpeed", song.halfSpeed ? 1.0f : 0.0f);
    // Mute is always cleared for a newly applied song, because songs do not store it.
    setAsGesture (parameters, "muteSong", 0.0f);
}

void CantrelPlayerAudioProcessor::activateCurrentSong (bool useSongParameters)
{
    playWhenLoaded = false;
    stop();
    loopEnabled = false;
    loopStartSeconds = 0.0;
    loopEndSeconds = 0.0;

    // With no song selected (index -1) the parameters keep their current values.
    if (useSongParameters && currentSongIndex.load() >= 0)
    {
        CantrelLibrary::Song song;
        {
            const juce::ScopedLock sl (libraryLock);
            song = library.getSelectedSong();
        }
        applySongParameters (song);
    }

    // The file is opened later, in handleAsyncUpdate, not in this call.
    triggerAsyncUpdate();
}

void CantrelPlayerAudioProcessor::moveSong (int from, int to)
{
    const juce::ScopedLock sl (libraryLock);
    auto& active = library.libraries[(size_t) library.activeLibrary];
    const auto count = (unsigned int) active.songs.size();

    if ((unsigned int) from >= count || (unsigned int) to >= count)
        return;

    if (from != to)
    {
        auto moved = active.songs[(size_t) from];
        active.songs.erase (active.songs.begin() + from);
        active.songs.insert (active.songs.begin() + to, std::move (moved));

        // Keeps the selection on the same song. Moving 1 to 4 shifts songs 2 to 4 down by one, so
        // a selection at 3 becomes 2. Moving 4 to 1 shifts songs 1 to 3 up, so 2 becomes 3.
        auto& sel = active.selectedSongIndex;
        if (sel == from)
            sel = to;
        else if (from < sel && sel <= to)
            --sel;
        else if (to <= sel && sel < from)
            ++sel;
    }

    // Set even when nothing moved, so the current index always matches the stored selection.
    currentSongIndex = active.selectedSongIndex;
    ++libraryVersion;
}

void CantrelPlayerAudioProcessor::play()
{
    const juce::ScopedLock sl (audioLock);
    // With no loaded source, Play only republishes the state.
    if (readerSource != nullptr)
        transport.start();
    publishTransportState();
}

void CantrelPlayerAudioProcessor::pause()
{
    const juce::ScopedLock sl (audioLock);
    if (transport.isPlaying())
        transport.stop();
    publishTransportState();
}

void CantrelPlayerAudioProcessor::stop()
{
    const juce::ScopedLock sl (audioLock);
    transport.stop();
    transport.setPosition (0.0);
    // The stretcher is emptied along with the rewind, so it cannot play out audio from the old
    // position.
    stretch.reset();
    restartHeardPosition();
    publishTransportState();
}

// While the audio thread holds the lock, the state it published at the end of
// its last block stands in: answering "stopped at 0:00" would make a key press
// that lands there set a loop point to 0 or start playback instead of pausing.
bool CantrelPlayerAudioProcessor::isPlaying() const
{
    const juce::ScopedTryLock stl (audioLock);
    return stl.isLocked() ? transport.isPlaying() : publishedPlaying.load();
}

double CantrelPlayerAudioProcessor::getPositionSeconds() const
{
    const juce::ScopedTryLock stl (audioLock);
    // Falls back the same way for position: publishedPosition holds the value written at the last
    // publish.
    return stl.isLocked() ? heardPositionSeconds() : publishedPosition.load();
}

double CantrelPlayerAudioProcessor::selectedSongDuration() const
{
    const juce::ScopedLock sl (libraryLock);
    return library.getSelectedSong().duration;
}

namespace
{
double clampToSong (double seconds, double duration)
{
    // NaN, infinity and negative times go to 0. Otherwise the time is capped at the song length,
    // with a negative length counted as 0.
    if (! std::isfinite (seconds) || seconds < 0.0)
        return 0.0;
    return juce::jmin (seconds, juce::jmax (duration, 0.0));
}
} // namespace

void CantrelPlayerAudioProcessor::setPositionSeconds (double seconds)
{
    // Read before audioLock is taken, so the library lock is never held together with it.
    const auto duration = selectedSongDuration();

    const juce::ScopedLock sl (audioLock);
    transport.setPosition (clampToSong (seconds, duration));
    stretch.reset();
    restartHeardPosition();
    publishTransportState();
}

void CantrelPlayerAudioProcessor::seekBySeconds (double deltaSeconds)
{
    const auto duration = selectedSongDuration();

    const juce::ScopedLock sl (audioLock);
    // Jumps from what is heard, not from the read position. From a heard 0:30, -5 lands at 0:25
    // even though the transport has read further ahead.
    transport.setPosition (clampToSong (heardPositionSeconds() + deltaSeconds, duration));
    stretch.reset();
    restartHeardPosition();
    publishTransportState();
}

void CantrelPlayerAudioProcessor::setPitchSemitones (int semitones)
{
    const auto clamped = juce::jlimit (-12, 12, semitones);
    setAsGesture (parameters, "pitchSemitones", (float) clamped);

    // The library entry gets the same clamped value, so a save stores the pitch the parameter has.
    const juce::ScopedLock sl (libraryLock);
    auto& active = library.libraries[(size_t) library.activeLibrary];
    const auto index = active.selectedSongIndex;

    if (index >= 0 && index < (int) active.songs.size())
        active.songs[(size_t) index].pitchSemitones = clamped;
}

void CantrelPlayerAudioProcessor::syncCurrentSongFromParameters()
{
    const juce::ScopedLock sl (libraryLock);
    auto& active = library.libraries[(size_t) library.activeLibrary];
    const auto index = active.selectedSongIndex;

    if (index < 0 || index >= (int) active.songs.size())
        return;

    auto& song = active.songs[(size_t) index];
    song.volumeDb = rawValue (parameters, "songVolume");
    song.baseSpeed = rawValue (parameters, "baseSpeed");
    // Pitch is stored rounded to a whole semitone, and halfSpeed counts as on from 0.5.
    song.pitchSemitones = juce::roundToInt (rawValue (parameters, "pitchSemitones"));
    song.halfSpeed = rawValue (parameters, "halfSpeed") >= 0.5f;
}

juce::File CantrelPlayerAudioProcessor::getCurrentSongFile() const
{
    const juce::ScopedLock sl (libraryLock);
    return library.getSelectedSong().file;
}

void CantrelPlayerAudioProcessor::loadCurrentSource()
{
    const auto file = getCurrentSongFile();

    // The old source is detached and freed under audioLock, so no block renders from it meanwhile.
    const juce::ScopedLock sl (audioLock);
    transport.stop();
    transport.setSource (nullptr);
    readerSource.reset();
    stretch.reset();

    if (file.existsAsFile())
    {
        if (auto* reader = createReaderForRegularFile (formatManager, file).release())
        {
            const auto rate = reader->sampleRate;
            // Passing true makes the source own the reader and delete it.
            readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader, true);
            // Reads ahead 32768 samples on readerThread, corrects from the file's sample rate and
            // takes at most 2 channels.
            transport.setSource (readerSource.get(), 32768, &readerThread, rate, 2);
            transport.setPosition (0.0);
            stretch.reset();

            // exchange clears the request as it takes it, so one request starts playback at most
            // once.
            if (playWhenLoaded.exchange (false))
                transport.start();

            restartHeardPosition();
            publishTransportState();
            return;
        }
    }

    // A missing or unreadable file leaves no source, and any pending play request is dropped.
    playWhenLoaded = false;
    restartHeardPosition();
    publishTransportState();
}
