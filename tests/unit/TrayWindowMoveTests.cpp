/*
 * Checks when a requested tray window move counts as underway. Each case feeds isUnderway the
 * toolkit's place, the window system's place if known, and the current time. A move stays underway
 * while either source still shows the old place, counts as done once both agree on the new place
 * or the window is elsewhere, and gives up after patienceMs.
 */
#include "editor/TrayWindowMove.h"

#include <gtest/gtest.h>

// The window manager carries out a move late; meanwhile the toolkit may read
// the old place back. The move is underway until both have the new place.
TEST (TrayWindowMove, AMoveIsUnderwayUntilTheToolkitAndTheWindowSystemBothHaveTheWindowThere)
{
    const juce::Point<int> from { 500, 254 }, to { 500, 22 }, elsewhere { 300, 400 };
    constexpr juce::uint32 askedAt = 1000;

    struct Case
    {
        const char* what;
        juce::Point<int> toolkit;
        std::optional<juce::Point<int>> server;
        juce::uint32 now;
        bool underway;
    };

    // Without a window system reading, only the toolkit's place decides.
    const Case table[] = {
        { "not yet carried out", to, from, askedAt + 10, true },
        { "carried out, the toolkit read the old place meanwhile", from, to, askedAt + 10, true },
        { "the toolkit read the old place before it was carried out", from, from, askedAt + 10, true },
        { "carried out and known", to, to, askedAt + 10, false },
        { "someone put the window elsewhere", to, elsewhere, askedAt + 10, false },
        { "no window system to ask: the toolkit's place counts", to, std::nullopt, askedAt + 10, false },
        { "no window system to ask, the toolkit behind", from, std::nullopt, askedAt + 10, true },
        { "never carried out, within the patience", to, from, askedAt + TrayWindowMove::patienceMs, true },
        { "never carried out, past the patience", to, from, askedAt + TrayWindowMove::patienceMs + 1, false },
    };

    for (const auto& c : table)
    {
        TrayWindowMove move;
        // Before any ask, no reading makes a move underway.
        EXPECT_FALSE (move.isUnderway (c.toolkit, c.server, c.now)) << "nothing asked: " << c.what;

        move.ask (from, to, askedAt);
        EXPECT_EQ (move.isUnderway (c.toolkit, c.server, c.now), c.underway) << c.what;

        // A move once over stays over.
        if (! c.underway)
            EXPECT_FALSE (move.isUnderway (from, from, c.now)) << c.what;
    }
}
