#pragma once

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Real X input for window tests, through xdotool (the XTEST extension): the
// window system delivers the clicks and keys, and the window manager decides
// which window has the input focus, as with a person at the desktop. The
// toolkit's own synthetic events would skip exactly the focus handling that
// these tests are about. Every call keeps the message loop running while
// xdotool works, so the windows answer as they would in the application.
namespace DesktopInput
{
inline bool xdotool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    if (! process.start (command, 0))
        return false;
    for (int waited = 0; waited < 20000 && process.isRunning(); waited += 10)
        pumpMessages (10);
    // One that hangs must not stay behind to hold a button or the pointer.
    if (process.isRunning())
    {
        process.kill();
        return false;
    }
    wakeTheToolkitsEventLoop();
    return process.getExitCode() == 0;
}

inline juce::Point<int> centreOf (const juce::Component& c) { return c.getScreenBounds().getCentre(); }

// Returns once the pointer is there and the toolkit has taken in the move: a
// button pressed before the toolkit has handled the motion goes to the
// component the pointer was over before. xdotool's synchronous move waits
// for motion, and a move to where the pointer already is gives none (it would
// wait for many seconds), so that one is skipped.
inline bool moveTo (juce::Point<int> p)
{
    if (juce::Desktop::getMousePosition() != p
        && ! xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }))
        return false;

    // Over another program's window the toolkit never hears of the move.
    auto& desktop = juce::Desktop::getInstance();
    if (auto* target = desktop.findComponentAt (p))
        pumpUntil ([&] { return desktop.getMainMouseSource().getComponentUnderMouse() == target; }, 2000);
    return true;
}

inline bool clickAt (juce::Point<int> p)
{
    const bool ok = moveTo (p) && xdotool ({ "click", "1" });
    pumpMessages (100);
    return ok;
}

inline bool doubleClickAt (juce::Point<int> p)
{
    const bool ok = moveTo (p) && xdotool ({ "click", "--repeat", "2", "--delay", "80", "1" });
    pumpMessages (150);
    return ok;
}

// Presses at `from`, moves in small steps to `to` and releases there.
inline bool dragFromTo (juce::Point<int> from, juce::Point<int> to)
{
    bool ok = moveTo (from) && xdotool ({ "mousedown", "1" });
    for (int step = 1; step <= 8 && ok; ++step)
        ok = moveTo (from + (to - from) * step / 8);
    ok = xdotool ({ "mouseup", "1" }) && ok;
    pumpMessages (100);
    return ok;
}

// Keys by their X names ("space", "Down", "Return", "ctrl+a").
inline bool pressKeys (const juce::StringArray& keys)
{
    juce::StringArray arguments { "key", "--delay", "40" };
    arguments.addArray (keys);
    const bool ok = xdotool (arguments);
    pumpMessages (100);
    return ok;
}

inline bool typeText (const juce::String& text)
{
    const bool ok = xdotool ({ "type", "--delay", "40", text });
    pumpMessages (100);
    return ok;
}

// True once the component's window holds the window system's input focus
// (given by the window manager, or taken by the toolkit).
inline bool windowHasInputFocus (const juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr && peer->isFocused();
}

// The first visible window on the desktop of the given class, or null.
template <typename WindowClass>
WindowClass* findShowingWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* w = dynamic_cast<WindowClass*> (desktop.getComponent (i)))
            if (w->isShowing())
                return w;
    return nullptr;
}

// The first child button of a component with the given text, or null.
inline juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            if (button->getButtonText() == text)
                return button;
    return nullptr;
}
} // namespace DesktopInput
