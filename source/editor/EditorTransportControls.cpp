#include "PluginEditor.h"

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

void CantrelPlayerAudioProcessorEditor::togglePlayPause() {}
void CantrelPlayerAudioProcessorEditor::stopPlayback() {}
void CantrelPlayerAudioProcessorEditor::selectNextSong() {}
void CantrelPlayerAudioProcessorEditor::selectPreviousSong() {}
void CantrelPlayerAudioProcessorEditor::positionSliderChanged() {}
void CantrelPlayerAudioProcessorEditor::volumeKnobChanged() {}
void CantrelPlayerAudioProcessorEditor::speedKnobChanged() {}
void CantrelPlayerAudioProcessorEditor::pitchKnobChanged() {}
void CantrelPlayerAudioProcessorEditor::toggleHalfSpeed() {}
void CantrelPlayerAudioProcessorEditor::loopButtonClicked() {}
void CantrelPlayerAudioProcessorEditor::setLoopStartFromPosition() {}
void CantrelPlayerAudioProcessorEditor::setLoopEndFromPosition() {}
void CantrelPlayerAudioProcessorEditor::writeParameterWithGesture (const juce::String&, float) {}
void CantrelPlayerAudioProcessorEditor::storeIntoSelectedSong (const std::function<void (CantrelLibrary::Song&)>&) {}
