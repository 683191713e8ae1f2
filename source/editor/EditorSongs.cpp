#include "PluginEditor.h"

// Adding songs from the file chooser and removing the current song.

void CantrelPlayerAudioProcessorEditor::chooseAudioFiles() {}
void CantrelPlayerAudioProcessorEditor::addChosenFiles (const juce::Array<juce::File>&) {}
void CantrelPlayerAudioProcessorEditor::confirmRemoveSong() {}
void CantrelPlayerAudioProcessorEditor::removeCurrentSong() {}
