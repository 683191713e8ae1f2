#include "PluginEditor.h"

// Keyboard shortcuts. The editor holds the focus (every control refuses it),
// and the song list forwards its key presses here too.

bool CantrelPlayerAudioProcessorEditor::keyPressed (const juce::KeyPress&)
{
    return false;
}

bool CantrelPlayerAudioProcessorEditor::moveCurrentSongBy (int)
{
    return false;
}

bool CantrelPlayerAudioProcessorEditor::handleLoopKey (juce::juce_wchar)
{
    return false;
}
