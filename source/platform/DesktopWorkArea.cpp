#if defined(__linux__) || defined(__FreeBSD__)
 // The toolkit's own connection to the X server and its loaded Xlib entry
 // points: reading a root property must not open a connection of its own.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "DesktopWorkArea.h"

namespace DesktopWorkArea
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
// Items [offset, offset + count) of a 32-bit CARDINAL property of the root
// window; Xlib hands 32-bit items over as longs.
std::vector<long> rootCardinals (::Display* display, const char* name, long offset, long count)
{
    const auto atom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, name);
    if (atom == None)
        return {};

    auto* x = juce::X11Symbols::getInstance();
    const auto root = x->xRootWindow (display, x->xDefaultScreen (display));
    juce::XWindowSystemUtilities::GetXProperty property (display, root, atom, offset, count, false, XA_CARDINAL);

    if (! property.success || property.actualFormat != 32 || property.data == nullptr)
        return {};

    std::vector<long> items (property.numItems);
    std::memcpy (items.data(), property.data, items.size() * sizeof (long));
    return items;
}

std::optional<juce::Rectangle<int>> readPhysical()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return std::nullopt;

    juce::XWindowSystemUtilities::ScopedXLock xLock;

    // One x, y, width, height for each virtual desktop; the current one's
    // counts (the first where the current desktop is not published).
    const auto current = rootCardinals (display, "_NET_CURRENT_DESKTOP", 0, 1);
    const long desktop = current.empty() ? 0 : juce::jmax (0L, current.front());

    auto area = rootCardinals (display, "_NET_WORKAREA", desktop * 4, 4);
    if (area.size() < 4 && desktop != 0)
        area = rootCardinals (display, "_NET_WORKAREA", 0, 4);
    if (area.size() < 4)
        return std::nullopt;

    const juce::Rectangle<int> rectangle ((int) area[0], (int) area[1], (int) area[2], (int) area[3]);
    if (rectangle.isEmpty())
        return std::nullopt;

    return rectangle;
}
#else
std::optional<juce::Rectangle<int>> readPhysical()
{
    // Elsewhere the toolkit's displays already leave the task bar and dock out.
    return std::nullopt;
}
#endif
} // namespace

std::optional<juce::Rectangle<int>> read()
{
    const auto physical = readPhysical();
    if (! physical.has_value())
        return std::nullopt;

    return juce::Desktop::getInstance().getDisplays().physicalToLogical (*physical);
}

juce::Rectangle<int> usableArea (juce::Rectangle<int> displayArea, std::optional<juce::Rectangle<int>> workArea)
{
    if (! workArea.has_value())
        return displayArea;

    const auto part = displayArea.getIntersection (*workArea);
    return part.isEmpty() ? displayArea : part;
}

std::optional<juce::Rectangle<int>> usableAreaFor (juce::Rectangle<int> window)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window);
    if (display == nullptr)
        return std::nullopt;

    return usableArea (display->userArea, read());
}
} // namespace DesktopWorkArea
