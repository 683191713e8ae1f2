#pragma once

#include <juce_core/juce_core.h>

// Replaces the settings file only with a whole new one. The bytes go to a
// temporary file beside the file they replace; only when every byte reached
// it and it was flushed to the disk is it renamed over the old file. On any
// failure the old file stays byte for byte and the temporary file is
// removed. (The toolkit's file stream ignores a short write, so on a full
// disk its writer renames a cut file over a good one.)
//
// A settings path that is a symbolic link to a regular file stays a link:
// the link's target is replaced, through a temporary file beside the target.
// Where the target's folder takes no new file, the link is replaced by the
// file through its own folder; where that takes none either, the file is
// written in place, once the disk has made room for all of it. A link that
// leads nowhere (dangling, or a loop) is replaced by the file.
//
// The temporary file is locked while it is written, so that a start can tell
// the ones a killed write left (removeLeftoverTemporaryFiles) from those
// another running instance is writing.
namespace CantrelSettingsFile
{
bool replaceWith (const juce::File& settingsPath, const void* data, size_t size);

// The file that replaceWith replaces for this path: the target of a link to
// a regular file, else the path itself.
juce::File replacedFile (const juce::File& settingsPath);

// Removes the temporary files of writes that ended without finishing, beside
// the path and beside the file it links to; locked ones are left alone.
void removeLeftoverTemporaryFiles (const juce::File& settingsPath);
} // namespace CantrelSettingsFile
