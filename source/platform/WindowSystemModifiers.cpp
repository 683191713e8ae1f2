#if defined(__linux__) || defined(__FreeBSD__)
 // The toolkit's own connection to the X server and its loaded Xlib entry
 // points: a key state query must not open a connection of its own.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "WindowSystemModifiers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr int keyboardModifierFlags = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier
                                      | juce::ModifierKeys::altModifier | juce::ModifierKeys::commandModifier;

#if JUCE_LINUX || JUCE_BSD
// Alt has no fixed X modifier bit: find the one its keys are mapped to, as
// the toolkit does.
unsigned int altMask (::Display* display)
{
    auto* x = juce::X11Symbols::getInstance();
    const auto altLeft = x->xKeysymToKeycode (display, XK_Alt_L);
    const auto altRight = x->xKeysymToKeycode (display, XK_Alt_R);
    unsigned int mask = 0;

    if (auto* mapping = x->xGetModifierMapping (display))
    {
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int k = 0; k < mapping->max_keypermod; ++k)
            {
                const auto code = mapping->modifiermap[modifier * mapping->max_keypermod + k];
                if (code != 0 && (code == altLeft || code == altRight))
                    mask |= 1u << modifier;
            }

        x->xFreeModifiermap (mapping);
    }

    return mask != 0 ? mask : Mod1Mask;
}

// The keyboard modifiers the X server reports as held, or nothing when it
// cannot be asked.
std::optional<int> heldKeyboardModifiers()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return std::nullopt;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x = juce::X11Symbols::getInstance();
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;

    if (x->xQueryPointer (display, x->xRootWindow (display, x->xDefaultScreen (display)), &root, &child, &rootX, &rootY,
                          &windowX, &windowY, &mask) == False)
        return std::nullopt;

    int flags = 0;
    if ((mask & ShiftMask) != 0)
        flags |= juce::ModifierKeys::shiftModifier;
    if ((mask & ControlMask) != 0)
        flags |= juce::ModifierKeys::ctrlModifier;
    if ((mask & altMask (display)) != 0)
        flags |= juce::ModifierKeys::altModifier;
    return flags;
}
#endif
} // namespace

void refreshModifierKeysFromWindowSystem()
{
    // The toolkit's real-time query brings its mouse buttons up to date; on
    // X11 it leaves the keyboard modifiers as they were, so those are asked
    // for here.
    auto fresh = juce::ModifierKeys::getCurrentModifiersRealtime();

#if JUCE_LINUX || JUCE_BSD
    if (const auto held = heldKeyboardModifiers())
        fresh = fresh.withoutFlags (keyboardModifierFlags).withFlags (*held);
#endif

    juce::ModifierKeys::currentModifiers = fresh;
}
