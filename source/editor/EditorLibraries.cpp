#include "PluginEditor.h"
#include "LibraryNameBox.h"

// Switching, renaming, creating and deleting libraries, and their dialogs.

void CantrelPlayerAudioProcessorEditor::switchLibraryFromBox() {}
void CantrelPlayerAudioProcessorEditor::renameActiveLibrary() {}
void CantrelPlayerAudioProcessorEditor::createLibrary() {}
void CantrelPlayerAudioProcessorEditor::confirmDeleteLibrary() {}

void CantrelPlayerAudioProcessorEditor::askForLibraryName (const juce::String&, const juce::String&, const juce::String&,
                                                           std::function<void (const juce::String&)>)
{
}

void CantrelPlayerAudioProcessorEditor::showRejectedLibraryName (const juce::String&) {}
