#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Chooses the audio output (and, when the tuner tray was open at the last
// quit, the input) from the saved settings before the holder opens any device,
// and writes the settings file at once.
void runCantrelPlayerStartupDeviceSelection (juce::PropertiesFile& settings);
