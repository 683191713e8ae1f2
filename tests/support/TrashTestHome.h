#pragma once

#include <juce_core/juce_core.h>

// A temporary home folder for the Trash moves of one test process. The
// desktop's Trash is found from HOME once per process and then remembered, so
// every test of a process shares this one home; files to be trashed are made
// inside it, on the same file system as its Trash.
namespace TrashTestHome
{
// The home folder (created and made the Trash's home on first use).
const juce::File& folder();

// Whether the process's Trash lies in this home; tests that trash must check it.
bool isIsolated();

// A fresh, empty folder inside the home for one test's files.
juce::File scratchFolder();

// The Trash's folder (holds "files" and "info").
juce::File trashFolder();

// The ".trashinfo" record whose Path names the original, or a non-existent file.
juce::File infoRecordFor (const juce::File& original);

// Writes a small file with the given text.
juce::File writeFile (const juce::File& file, const juce::String& text = "audio");
} // namespace TrashTestHome
