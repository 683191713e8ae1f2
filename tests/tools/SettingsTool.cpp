// Reads the application's settings file for tests:
//   cantrel_settings_tool state <settings file>   prints the processor state XML held in "filterState"
//   cantrel_settings_tool value <settings file> <key>   prints one value
// Exits 1 when the file, the key or the state block cannot be read.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <iostream>

namespace
{
int fail (const juce::String& why)
{
    std::cerr << why << std::endl;
    return 1;
}

// The processor state block: magic number, length, then the XML text.
juce::String stateTextFromBlock (const juce::MemoryBlock& block)
{
    constexpr juce::uint32 magic = 0x21324356;
    if (block.getSize() < 9 || (juce::uint32) block.getBitRange (0, 32) != magic)
        return {};

    const auto length = (size_t) block.getBitRange (32, 32);
    if (length == 0 || block.getSize() < 8 + length)
        return {};

    // The length counts the text's bytes; a zero byte may follow, or end it early.
    const auto* text = static_cast<const char*> (block.getData()) + 8;
    return juce::String::fromUTF8 (text, (int) strnlen (text, length));
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI init;

    if (argc < 3)
        return fail ("usage: cantrel_settings_tool state|value <settings file> [key]");

    const juce::String command (argv[1]);
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    if (! file.existsAsFile())
        return fail ("no such file");

    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (file, options);

    if (command == "value" && argc >= 4)
    {
        if (! settings.containsKey (argv[3]))
            return fail ("no such key");
        std::cout << settings.getValue (argv[3]) << std::endl;
        return 0;
    }

    if (command == "state")
    {
        juce::MemoryBlock block;
        if (! block.fromBase64Encoding (settings.getValue ("filterState")))
            return fail ("filterState is not encoded");

        const auto text = stateTextFromBlock (block);
        if (text.isEmpty())
            return fail ("filterState holds no state block");

        std::cout << text << std::endl;
        return 0;
    }

    return fail ("unknown command");
}
