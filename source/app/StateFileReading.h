#pragma once

#include <juce_core/juce_core.h>

#include <limits>

// Reading a state file the user picked in "Load a saved state...". Such a file
// can be anything: a FIFO blocks whoever opens it until someone writes to it,
// and a device such as /dev/zero never ends. Only a regular file is read, and
// only when it is no larger than a state block can be.
namespace CantrelStateFile
{
// A state block is handed over with its size as an int, and its framing
// records the text's length in 32 bits: no state this system writes or reads
// is larger.
constexpr juce::int64 maxStateFileBytes = std::numeric_limits<int>::max();

// Reads the whole file into data. False, with nothing read, when the file is
// missing, is not a regular file (links are followed), is larger than
// maxBytes, or cannot be read; opening never waits.
bool read (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes = maxStateFileBytes);
} // namespace CantrelStateFile
