#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

// Creates a new, empty folder under the temporary directory. mkdtemp makes the
// name and the folder in one step, so test processes that run side by side
// never share a fixture folder.
inline juce::File createUniqueTempFolder (const juce::String& prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (prefix + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();

    if (mkdtemp (pattern.data()) == nullptr)
        return {};

    return juce::File (juce::String (pattern));
}
