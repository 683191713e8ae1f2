#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

// A move of the window that the tuner tray asked for (up to make room, or
// back on closing), followed until the window system shows it carried out.
//
// The window manager carries out a move some time after it is asked, later
// still on a busy machine, and meanwhile the toolkit may read the window's
// old place back from the window system and take it for the window's own.
// Whatever the tray does to the window in that time (its next size step, the
// way back) would then carry the old place and undo the move. So the tray
// waits while a move is underway.
class TrayWindowMove
{
public:
    // How long a move may take before the window manager is taken to have
    // left the window where it was for good (one that ignores moves). A
    // window manager on a loaded desktop may take seconds.
    static constexpr juce::uint32 patienceMs = 5000;

    void ask (juce::Point<int> from, juce::Point<int> to, juce::uint32 nowMs);

    bool isAsked() const noexcept { return move.has_value(); }

    // Whether the move is still underway, given where the toolkit and the
    // window system (when it can be asked) have the window now. A move is
    // over once both have it where it was asked, once the window system has
    // it somewhere else than where it was and where it was asked (a person
    // or the window manager moved it), or once its patience runs out.
    bool isUnderway (juce::Point<int> toolkitPlace, std::optional<juce::Point<int>> serverPlace, juce::uint32 nowMs);

private:
    struct Move
    {
        juce::Point<int> from, to;
        juce::uint32 askedAtMs;
    };
    std::optional<Move> move;
};
