#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Opens the user settings of the application's store for the start-up.
//
// The settings live at an absolute path, so the store's settings "common to
// all users" are read from the very same file. The toolkit makes them the
// user settings' fallback, and a key the start-up removes would then still be
// found in that stale copy: the fallback is detached.
//
// The file is screened before the store reads it (see SettingsFileScreening.h).
// A settings file that exists but cannot be read as settings would be
// replaced by the first write; it is kept beside it under a name of its own
// first (see keepDamagedSettingsCopy), and the start continues as from a fresh
// state. So is a file that holds a saved processor state that cannot be read,
// or a value that the toolkit's XML reader cannot read safely; such values
// are removed from the settings. Call it before the store opens its files.
//
// Where such a file can be neither kept nor moved aside (a folder that cannot
// be written), the store never opens it: the settings are fresh ones, or
// those read minus the unreadable values, held in memoryOnly and never
// written, so the file stays as it is; the log says so. The temporary files
// that killed writes left beside the file are removed first.
// Returns nullptr when the store yields no user settings.
juce::PropertiesFile* openCantrelPlayerUserSettings (juce::ApplicationProperties& store,
                                                     std::unique_ptr<juce::PropertiesFile>& memoryOnly);

// Keeps the file as "<name>.damaged", or "<name>.damaged-2", "-3"... when that
// name is taken, never replacing an earlier copy. What is no regular file, is
// too large for a settings file or cannot be read is moved to that name
// instead (see moveDamagedSettingsAside). Returns the copy, or a null File
// when the file is empty or missing (a link that leads nowhere included), or
// nothing could be kept.
juce::File keepDamagedSettingsCopy (const juce::File& settingsFile);

// Renames the path itself (a link stays a link) to the first free damaged
// name. Returns that name, or a null File when nothing could be moved.
juce::File moveDamagedSettingsAside (const juce::File& settingsFile);
