#pragma once

#include "support/DesktopInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// A window as the window system and the window manager have it, read from the
// X server and changed from outside the program (xprop, xdotool, wmctrl), so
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

// Where the window is on the screen, the window manager's frame included, as
// the X server has it now and the frame extents openbox publishes tell it;
// empty when X does not answer. Asked straight from the server, without
// starting a program, so that it stays quick on a busy machine.
std::optional<juce::Rectangle<int>> boundsOnTheServer (const juce::Component& window);

inline juce::Rectangle<int> bounds (const juce::Component& window)
{
    return boundsOnTheServer (window).value_or (juce::Rectangle<int>());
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
