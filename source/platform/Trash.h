#pragma once

#include <juce_core/juce_core.h>

// Moves files to the desktop's Trash so that the user can list and restore
// them (the move writes the record the desktop needs to put the file back).
namespace CantrelTrash
{
// Moves one file to the Trash. Refuses a missing path and a folder; a symbolic
// link is moved as the link itself, its target is never touched. On failure
// the file stays where it was and the result carries the reason.
juce::Result moveFileToTrash (const juce::File& file);
} // namespace CantrelTrash
