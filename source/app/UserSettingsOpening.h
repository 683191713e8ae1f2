#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Opens the user settings of the application's store for the start-up.
//
// The settings live at an absolute path, so the store's settings "common to
// all users" are read from the very same file. The toolkit makes them the
// user settings' fallback, and a key the start-up removes would then still be
// found in that stale copy: the fallback is detached.
//
// A settings file that exists but cannot be read as settings would be
// replaced by the first write; it is kept beside it under a name of its own
// first (see keepDamagedSettingsCopy), and the start continues as from a fresh
// state. Returns nullptr when the store yields no user settings.
juce::PropertiesFile* openCantrelPlayerUserSettings (juce::ApplicationProperties& store);

// Keeps the file as "<name>.damaged", or "<name>.damaged-2", "-3"... when that
// name is taken, never replacing an earlier copy. A file that cannot be read
// is moved to that name instead. Returns the copy, or a null File when the
// file is empty or missing, or nothing could be kept.
juce::File keepDamagedSettingsCopy (const juce::File& settingsFile);
