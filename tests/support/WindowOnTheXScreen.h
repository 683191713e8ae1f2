#pragma once

#include "support/DesktopInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A window as the window system and the window manager have it, read and
// changed from outside the program (xwininfo, xprop, xdotool, wmctrl), so
// tests see where a person would see the window, independent of what the
// toolkit believes.
namespace WindowOnTheXScreen
{
inline juce::String runForOutput (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    const auto output = process.readAllProcessOutput();
    return process.getExitCode() == 0 ? output : juce::String();
}

inline bool runs (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, 0))
        return false;
    process.waitForProcessToFinish (10000);
    return ! process.isRunning() && process.getExitCode() == 0;
}

inline juce::String windowId (const juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? "0x" + juce::String::toHexString ((juce::pointer_sized_int) peer->getNativeHandle()) : juce::String();
}

inline int numberAfter (const juce::String& text, const juce::String& label)
{
    return text.fromFirstOccurrenceOf (label, false, false).trimStart().getIntValue();
}

// Where the window is on the screen, the window manager's frame included, as
// xwininfo and the frame extents openbox publishes tell it; empty when X
// does not answer.
inline juce::Rectangle<int> bounds (const juce::Component& window)
{
    const auto id = windowId (window);
    if (id.isEmpty())
        return {};

    const auto info = runForOutput ({ "xwininfo", "-id", id });
    if (! info.contains ("Absolute upper-left Y:"))
        return {};

    const juce::Rectangle<int> client { numberAfter (info, "Absolute upper-left X:"),
                                        numberAfter (info, "Absolute upper-left Y:"),
                                        numberAfter (info, "Width:"),
                                        numberAfter (info, "Height:") };

    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    juce::StringArray extents;
    extents.addTokens (runForOutput ({ "xprop", "-id", id, "_NET_FRAME_EXTENTS" }).fromFirstOccurrenceOf ("=", false, false), ",", {});
    if (extents.size() != 4)
        return client;

    return juce::BorderSize<int> (extents[2].getIntValue(), extents[0].getIntValue(),
                                  extents[3].getIntValue(), extents[1].getIntValue())
        .addedTo (client);
}

// Moves the window as a person or the window manager would, and answers once
// X has it there.
inline bool moveFromOutside (const juce::Component& window, juce::Point<int> topLeft)
{
    auto* peer = window.getPeer();
    return peer != nullptr
        && DesktopInput::xdotool ({ "windowmove", "--sync",
                                    juce::String ((juce::pointer_sized_int) peer->getNativeHandle()),
                                    juce::String (topLeft.x), juce::String (topLeft.y) });
}

inline bool isMaximised (const juce::Component& window)
{
    const auto state = runForOutput ({ "xprop", "-id", windowId (window), "_NET_WM_STATE" });
    return state.contains ("_NET_WM_STATE_MAXIMIZED_VERT") && state.contains ("_NET_WM_STATE_MAXIMIZED_HORZ");
}

// Maximises or restores the window through the window manager, as its menu
// or a keyboard shortcut does.
inline bool setMaximisedFromOutside (const juce::Component& window, bool maximised)
{
    const auto id = windowId (window);
    return id.isNotEmpty()
        && runs ({ "wmctrl", "-i", "-r", id, "-b",
                   juce::String (maximised ? "add" : "remove") + ",maximized_vert,maximized_horz" })
        && pumpUntil ([&] { return isMaximised (window) == maximised; }, 5000);
}
} // namespace WindowOnTheXScreen
