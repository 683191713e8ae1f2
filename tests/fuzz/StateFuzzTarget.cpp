// Feeds arbitrary bytes to the processor's state restore, then checks that the
// library invariants hold and that saving the result and restoring the save
// into a second processor gives the same state and, saved again, the same bytes.
#include "support/StateTestSupport.h"

#include <cstdio>
#include <cstdlib>

using namespace StateTestSupport;

namespace
{
struct Processors
{
    // Long-lived, so that neither threads nor asynchronous updates pile up;
    // every input starts from the state of a fresh processor.
    CantrelPlayerAudioProcessor first, second;
    juce::MemoryBlock freshState = stateOf (first);
};

Processors& processors()
{
    static auto* instance = new Processors();
    return *instance;
}

[[noreturn]] void fail (const char* what, const juce::String& details)
{
    std::fprintf (stderr, "\nSTATE FUZZ FAILURE: %s\n%s\n", what, details.toRawUTF8());
    std::abort();
}

void checkInvariants (CantrelPlayerAudioProcessor& processor, const char* when)
{
    const auto failures = invariantFailures (processor);
    if (failures.empty())
        return;

    juce::StringArray lines;
    for (const auto& failure : failures)
        lines.add (failure);

    fail (when, lines.joinIntoString ("\n") + "\n--- state ---\n" + describe (processor));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& p = processors();

    restore (p.first, p.freshState);
    p.first.setStateInformation (data, (int) size);
    checkInvariants (p.first, "invariants after restoring the input");

    const auto saved = stateOf (p.first);
    checkInvariants (p.first, "invariants after saving");

    // The format keeps a double to the toolkit's 16 significant digits, so a
    // loop whose ends differ only beyond them reads back empty and off. No
    // loop set in the program or read from its own saves is that narrow.
    const auto loopText = [] (double seconds) { return juce::var (seconds).toString(); };
    if (p.first.loopEnabled.load() && loopText (p.first.loopStartSeconds.load()) == loopText (p.first.loopEndSeconds.load()))
        return 0;

    restore (p.second, p.freshState);
    restore (p.second, saved);
    checkInvariants (p.second, "invariants after restoring the save");

    const auto before = describe (p.first);
    const auto after = describe (p.second);
    if (before != after)
        fail ("the save does not read back to the same state",
              "--- restored from the input ---\n" + before + "\n--- restored from its save ---\n" + after
                  + "\n--- save ---\n" + textOf (saved));

    const auto savedAgain = stateOf (p.second);
    if (savedAgain != saved)
    {
        // Setting CANTREL_STATE_FUZZ_DUMP to a folder keeps both saves for a closer look.
        const auto folder = juce::SystemStats::getEnvironmentVariable ("CANTREL_STATE_FUZZ_DUMP", {});
        if (folder.isNotEmpty())
        {
            juce::File (folder).getChildFile ("first-save").replaceWithData (saved.getData(), saved.getSize());
            juce::File (folder).getChildFile ("second-save").replaceWithData (savedAgain.getData(), savedAgain.getSize());
        }

        fail ("a second save gives other bytes", "--- first ---\n" + textOf (saved) + "\n--- second ---\n" + textOf (savedAgain));
    }

    return 0;
}
