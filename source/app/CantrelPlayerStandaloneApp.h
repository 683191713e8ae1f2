#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce { class JUCEApplicationBase; }

// Factory the toolkit's standalone entry point calls (main lives in the toolkit's wrapper).
juce::JUCEApplicationBase* juce_CreateApplication();

// Settings store options of the application, kept public so tests can find the file.
juce::PropertiesFile::Options cantrelPlayerSettingsOptions();
