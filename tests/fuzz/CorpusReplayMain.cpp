// Runs the state fuzz checks over every file of the given folders or files,
// so that the seed corpus (and any input a fuzzing run saved) is replayed by
// ordinary builds without libFuzzer.
#include <juce_core/juce_core.h>

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    int replayed = 0;

    for (int i = 1; i < argc; ++i)
    {
        const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        auto files = target.isDirectory() ? target.findChildFiles (juce::File::findFiles, false)
                                          : juce::Array<juce::File> { target };
        files.sort();

        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;
            if (! file.loadFileAsData (bytes))
            {
                std::fprintf (stderr, "cannot read %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }

            std::printf ("%s\n", file.getFileName().toRawUTF8());
            LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
            ++replayed;
        }
    }

    std::printf ("replayed %d inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
