/*
 * Asks the X server, over the toolkit's own display connection, where a top-level window is now,
 * and converts the answer from physical pixels to the toolkit's logical screen coordinates. Empty
 * without a peer or display, when an Xlib query fails, or off X11.
 */
#if defined(__linux__) || defined(__FreeBSD__)
 // The toolkit's own connection to the X server and its loaded Xlib entry
 // points: the query must not open a connection of its own.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "WindowBoundsOnTheServer.h"

std::optional<juce::Rectangle<int>> windowBoundsOnTheServer (const juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (peer == nullptr || display == nullptr)
        return std::nullopt;

    const auto id = (::Window) peer->getNativeHandle();
    auto* x = juce::X11Symbols::getInstance();
    XWindowAttributes attributes {};
    ::Window child = 0;
    int rootX = 0, rootY = 0;

    {
        // The toolkit's X lock is held only around the two Xlib calls.
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        if (x->xGetWindowAttributes (display, id, &attributes) == 0
            || x->xTranslateCoordinates (display, id, attributes.root, 0, 0, &rootX, &rootY, &child) == 0)
            return std::nullopt;
    }

    // Translating the window's origin into root coordinates gives its screen position even when
    // the window manager has put it inside a frame.
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (
        juce::Rectangle<int> (rootX, rootY, attributes.width, attributes.height));
#else
    juce::ignoreUnused (window);
    return std::nullopt;
#endif
}
