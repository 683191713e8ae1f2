#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The part of the screen that windows may use: the desktop's work area, the
// screen less the panels' reserved edges and the window manager's margins.
// The toolkit reports each display's whole area as usable on X11; the window
// manager publishes the work area on the root window instead.
namespace DesktopWorkArea
{
// The work area of the current virtual desktop as the window manager
// publishes it, in the toolkit's (logical) screen coordinates; empty without
// a window-system connection or a window manager that publishes one. Read
// afresh on every call, so a panel added or moved counts at once. Call it on
// the message thread.
std::optional<juce::Rectangle<int>> read();

// A display's usable area: its area within the work area. The work area
// spans all displays together, so each display takes its own part of it. A
// work area that is empty or leaves nothing of the display is not trusted:
// the display's own area stands.
juce::Rectangle<int> usableArea (juce::Rectangle<int> displayArea, std::optional<juce::Rectangle<int>> workArea);

// The usable area of the display the window (screen bounds) lies on most,
// with the work area read now; empty when there is no display.
std::optional<juce::Rectangle<int>> usableAreaFor (juce::Rectangle<int> window);
} // namespace DesktopWorkArea
