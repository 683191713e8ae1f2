#pragma once

#include <juce_core/juce_core.h>
#include "UniqueTempFolder.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <optional>
#include <string>

// File-backed ALSA devices for tests: a temporary home folder whose .asoundrc
// defines PCMs over ALSA's "null" device, which JUCE's ALSA type lists by their
// descriptions. "|IOIDOutput" / "|IOIDInput" in a description is how ALSA's
// hint text marks a PCM as playback or capture only.
inline constexpr const char* fileBackedAsoundrc = R"(
pcm.!default {
    type file
    slave.pcm "null"
    file "/dev/null"
    infile "/dev/zero"
    format "raw"
    hint.description "Cantrel Test Default"
}
pcm.cantrel_out {
    type file
    slave.pcm "null"
    file "/dev/null"
    format "raw"
    hint.description "Cantrel Test Output|IOIDOutput"
}
pcm.cantrel_in {
    type file
    slave.pcm "null"
    file "/dev/null"
    infile "/dev/zero"
    format "raw"
    hint.description "Cantrel Test Input|IOIDInput"
}
pcm.cantrel_duplex {
    type file
    slave.pcm "null"
    file "/dev/null"
    infile "/dev/zero"
    format "raw"
    hint.description "Cantrel Test Duplex
second line"
}
)";

class TemporaryAlsaHome
{
public:
    explicit TemporaryAlsaHome (const char* asoundrc = fileBackedAsoundrc)
        : folder (createUniqueTempFolder ("cantrel-alsa-home"))
    {
        // ALSA's parser wants plain line feeds (JUCE writes CR LF by default).
        valid = folder.getChildFile (".asoundrc").replaceWithText (asoundrc, false, false, "\n");

        if (const char* old = std::getenv ("HOME"))
            oldHome = old;

        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        // ALSA keeps its parsed configuration; make it read the new home folder.
        snd_config_update_free_global();
    }

    ~TemporaryAlsaHome()
    {
        if (oldHome.has_value())
            setenv ("HOME", oldHome->c_str(), 1);
        else
            unsetenv ("HOME");

        snd_config_update_free_global();
        folder.deleteRecursively();
    }

    bool isValid() const { return valid; }
    const juce::File& getFolder() const { return folder; }

private:
    juce::File folder;
    bool valid = false;
    std::optional<std::string> oldHome;

    JUCE_DECLARE_NON_COPYABLE (TemporaryAlsaHome)
};
