#include "PluginEditor.h"
#include "ActiveSongCount.h"

// Transport, knob and loop callbacks. Each only changes the processor; the
// next timer tick shows the result.

juce::String CantrelPlayerAudioProcessorEditor::speedValueText (double value)
{
    return juce::String (value, 2) + "%";
}

juce::String CantrelPlayerAudioProcessorEditor::pitchValueText (double value)
{
    const int n = juce::roundToInt (value);
    return (n > 0 ? "+" : "") + juce::String (n) + " st";
}

void CantrelPlayerAudioProcessorEditor::togglePlayPause()
{
    // A busy audio lock reads as stopped, so a click then plays.
    if (audioProcessor.isPlaying())
        audioProcessor.pause();
    else
        audioProcessor.play();
}

void CantrelPlayerAudioProcessorEditor::stopPlayback()
{
    audioProcessor.stop();
}

void CantrelPlayerAudioProcessorEditor::selectNextSong()
{
    const int n = activeSongCount (audioProcessor);
    if (n < 1)
        return;

    audioProcessor.selectSong ((audioProcessor.currentSongIndex.load() + 1) % n);
}

void CantrelPlayerAudioProcessorEditor::selectPreviousSong()
{
    const int n = activeSongCount (audioProcessor);
    if (n < 1)
        return;

    // With no current song (-1) this lands on n - 2, the first song when n <= 2.
    audioProcessor.selectSong ((n + audioProcessor.currentSongIndex.load() - 1) % n);
}

void CantrelPlayerAudioProcessorEditor::positionSliderChanged()
{
    if (updatingControls)
        return;

    // Only a drag seeks; a wheel turn is set back by the next tick.
    if (positionSlider.isMouseButtonDown())
        audioProcessor.setPositionSeconds (positionSlider.getValue());
}

void CantrelPlayerAudioProcessorEditor::volumeKnobChanged()
{
    if (updatingControls)
        return;

    const float v = juce::jlimit (-60.0f, 6.0f, (float) volumeKnob.getValue());
    writeParameterWithGesture ("songVolume", v);
    storeIntoSelectedSong ([v] (CantrelLibrary::Song& song) { song.volumeDb = v; });
}

void CantrelPlayerAudioProcessorEditor::speedKnobChanged()
{
    if (updatingControls)
        return;

    const float v = juce::jlimit (50.0f, 125.0f, (float) speedKnob.getValue());
    writeParameterWithGesture ("baseSpeed", v);
    storeIntoSelectedSong ([v] (CantrelLibrary::Song& song) { song.baseSpeed = v; });
}

void CantrelPlayerAudioProcessorEditor::pitchKnobChanged()
{
    if (updatingControls)
        return;

    audioProcessor.setPitchSemitones (juce::roundToInt (pitchKnob.getValue()));
}

void CantrelPlayerAudioProcessorEditor::toggleHalfSpeed()
{
    // The new state is the opposite of the parameter, whatever the button shows.
    float current = 0.0f;
    if (auto* raw = audioProcessor.parameters.getRawParameterValue ("halfSpeed"))
        current = raw->load();

    const bool on = current < 0.5f;
    writeParameterWithGesture ("halfSpeed", on ? 1.0f : 0.0f);
    storeIntoSelectedSong ([on] (CantrelLibrary::Song& song) { song.halfSpeed = on; });
}

void CantrelPlayerAudioProcessorEditor::loopButtonClicked()
{
    setLoopEnabled (loopButton.getToggleState());
}

void CantrelPlayerAudioProcessorEditor::setLoopEnabled (bool on)
{
    audioProcessor.loopEnabled = on;

    // Switching the loop off forgets its points.
    if (! on)
    {
        audioProcessor.loopStartSeconds = 0.0;
        audioProcessor.loopEndSeconds = 0.0;
    }
}

void CantrelPlayerAudioProcessorEditor::setLoopStartFromPosition()
{
    audioProcessor.loopStartSeconds = audioProcessor.getPositionSeconds();
}

void CantrelPlayerAudioProcessorEditor::setLoopEndFromPosition()
{
    // The end lies at least 0.1 s after the start.
    audioProcessor.loopEndSeconds = juce::jmax (audioProcessor.loopStartSeconds.load() + 0.1,
                                                audioProcessor.getPositionSeconds());
}

void CantrelPlayerAudioProcessorEditor::writeParameterWithGesture (const juce::String& parameterId, float value)
{
    if (auto* parameter = audioProcessor.parameters.getParameter (parameterId))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        parameter->endChangeGesture();
    }
}

void CantrelPlayerAudioProcessorEditor::storeIntoSelectedSong (const std::function<void (CantrelLibrary::Song&)>& write)
{
    auto& p = audioProcessor;
    const juce::ScopedLock sl (p.libraryLock);

    if (! juce::isPositiveAndBelow (p.library.activeLibrary, (int) p.library.libraries.size()))
        return;

    auto& active = p.library.libraries[(size_t) p.library.activeLibrary];
    if (juce::isPositiveAndBelow (active.selectedSongIndex, (int) active.songs.size()))
        write (active.songs[(size_t) active.selectedSongIndex]);
}
