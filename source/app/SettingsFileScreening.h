#pragma once

#include <juce_core/juce_core.h>

// Checks the settings file before the toolkit's store reads it. The store's
// reader trusts the file in ways that a damaged or hostile one abuses: it
// opens whatever is at the path with a blocking open (a FIFO holds the start
// for good), reads it whole however large, and parses it by recursion, one
// level per nesting level (deep nesting overflows the stack; see
// StateBlockText.h for what else its XML reader cannot take).
//
// What is no regular file, is larger than maxSettingsFileBytes or cannot be
// read is moved aside as a damaged file (see keepDamagedSettingsCopy). Text
// the reader cannot take safely or quickly is kept as a damaged copy and
// replaced by fresh settings; text whose only fault is broken UTF-8 sequences
// is kept the same way and replaced by the same text with those sequences
// mended. A UTF-8 byte-order mark is skipped, as the reader skips it.
// A link that leads nowhere reads as no file, as it does for the store.
// What can be neither kept nor moved is left where it is, and the store must
// then not read it (Outcome::failed).
namespace CantrelSettingsScreening
{
// The saved state is the only large value: about 300 bytes a song (295 MiB
// for a million songs). The plug-in interface passes it with its size as an
// int, so no state the application saves exceeds 2 GiB, 2.7 GiB as Base64
// text; nothing below this limit is refused for its size.
constexpr juce::int64 maxSettingsFileBytes = juce::int64 (4) << 30;

// The application writes fewer than ten values; the store looks each one up
// among those read before it.
constexpr int maxSettingsValues = 4096;

enum class Outcome
{
    noFile,
    readable,
    mended,
    replacedByFreshSettings,
    movedAside,
    failed // could be neither kept nor moved: left where it is
};

Outcome screen (const juce::File& settingsPath);

// False for a value that the toolkit's XML reader would parse (its text
// begins with '<') and cannot parse safely. The store hands such values to
// that reader whenever they are asked for as XML, and on every save.
bool isSafeValue (const juce::String& value);
} // namespace CantrelSettingsScreening
