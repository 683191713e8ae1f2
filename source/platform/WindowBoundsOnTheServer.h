#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Where the window system has a top-level window now (its own area, without
// the window manager's frame), in the toolkit's screen coordinates. The
// toolkit's idea of the window's bounds runs ahead of the window system
// after a move or resize it asked for, and falls behind it again whenever it
// reads the window's geometry while the window manager has yet to carry out
// its latest request; this asks the server itself. Empty for a window that is
// not on the screen or where the server cannot be asked. Call it on the
// message thread.
std::optional<juce::Rectangle<int>> windowBoundsOnTheServer (const juce::Component& window);
