// The toolkit's own connection to the X server and its loaded Xlib entry
// points; each query is a round trip, so it answers what the server has now.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "WindowOnTheXScreen.h"
#include "platform/WindowBoundsOnTheServer.h"

namespace WindowOnTheXScreen
{
std::optional<juce::Rectangle<int>> boundsOnTheServer (const juce::Component& window)
{
    const auto onTheServer = windowBoundsOnTheServer (window);
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (! onTheServer.has_value() || display == nullptr)
        return std::nullopt;

    const auto client = *onTheServer;
    const auto id = (::Window) window.getPeer()->getNativeHandle();
    juce::XWindowSystemUtilities::ScopedXLock xLock;

    // _NET_FRAME_EXTENTS: left, right, top, bottom.
    const auto extentsAtom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_FRAME_EXTENTS");
    if (extentsAtom == None)
        return client;

    juce::XWindowSystemUtilities::GetXProperty extents (display, id, extentsAtom, 0, 4, false, XA_CARDINAL);
    if (! extents.success || extents.actualFormat != 32 || extents.numItems != 4)
        return client;

    long sizes[4] {};
    std::memcpy (sizes, extents.data, sizeof (sizes));
    return juce::BorderSize<int> ((int) sizes[2], (int) sizes[0], (int) sizes[3], (int) sizes[1]).addedTo (client);
}
} // namespace WindowOnTheXScreen
