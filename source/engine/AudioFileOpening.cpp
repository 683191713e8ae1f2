#include "AudioFileOpening.h"

#include <sys/stat.h>

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file.getFullPathName().isNotEmpty()
        && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISREG (info.st_mode);
}

std::unique_ptr<juce::AudioFormatReader> createReaderForRegularFile (juce::AudioFormatManager& formats,
                                                                     const juce::File& file)
{
    if (! isRegularFile (file))
        return nullptr;

    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}
