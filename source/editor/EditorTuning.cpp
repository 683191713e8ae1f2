#include "PluginEditor.h"

// The "Tune It" analysis: a job on the editor's one-thread pool whose result
// comes back to the message thread.

void CantrelPlayerAudioProcessorEditor::startTuningAnalysis() {}

void CantrelPlayerAudioProcessorEditor::deliverTuningResult (int, const CantrelPlayerAudioProcessor::FileTuningResult&, int)
{
}
