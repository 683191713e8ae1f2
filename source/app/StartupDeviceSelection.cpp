#include "StartupDeviceSelection.h"

void runCantrelPlayerStartupDeviceSelection (juce::PropertiesFile&)
{
    // Filled in by the start-up device selection.
}
