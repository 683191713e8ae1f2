#pragma once

#include <juce_core/juce_core.h>

// How many sample frames a FLAC file really holds: from its start to the end
// of its last whole frame (one whose checksum holds), found by decoding only
// the frames near the file's end. A file cut short (a download that stopped)
// holds fewer than its header claims, and the toolkit's reader would play the
// rest as silence. -1 when no frame decodes.
juce::int64 findFlacDecodableLength (const juce::File& file);
