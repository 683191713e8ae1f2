#if defined(__linux__) || defined(__FreeBSD__)
 // The toolkit's own connection to the X server and its loaded Xlib entry
 // points: a key state query must not open a connection of its own.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "WindowSystemModifiers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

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

int keyboardFlagsFromState (::Display* display, unsigned int state)
{
    int flags = 0;
    if ((state & ShiftMask) != 0)
        flags |= juce::ModifierKeys::shiftModifier;
    if ((state & ControlMask) != 0)
        flags |= juce::ModifierKeys::ctrlModifier;
    if ((state & altMask (display)) != 0)
        flags |= juce::ModifierKeys::altModifier;
    return flags;
}

::Display* toolkitDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

// The toolkit turns a key press into text with this entry point before it
// reads the modifiers and hands the key on, with its X lock held; here the
// modifiers are first set from the event's own state.
juce::X11Symbols::XLookupString toolkitLookupString = nullptr;

// X's KeyPress event type: the toolkit takes the name back for its own class.
constexpr int xKeyPressEvent = 2;

int lookUpKeyWithItsOwnModifiers (XKeyEvent* event, const char* buffer, int size, KeySym* sym, XComposeStatus* status)
{
    if (event != nullptr && event->type == xKeyPressEvent && event->display != nullptr)
    {
        const auto flags = keyboardFlagsFromState (event->display, event->state);
        juce::ModifierKeys::currentModifiers =
            juce::ModifierKeys::currentModifiers.withoutFlags (keyboardModifierFlags).withFlags (flags);
    }

    return toolkitLookupString (event, buffer, size, sym, status);
}

// The keyboard modifiers the X server reports as held, or nothing when it
// cannot be asked.
std::optional<int> heldKeyboardModifiers()
{
    auto* display = toolkitDisplay();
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

    return keyboardFlagsFromState (display, mask);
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

void readModifierKeysFromEachKeyPress()
{
#if JUCE_LINUX || JUCE_BSD
    if (toolkitDisplay() == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    if (x->xLookupString == &lookUpKeyWithItsOwnModifiers)
        return;

    toolkitLookupString = x->xLookupString;
    x->xLookupString = &lookUpKeyWithItsOwnModifiers;
#endif
}

void reportKeyRepeatWithoutReleases()
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = toolkitDisplay();
    if (display == nullptr)
        return;

    // The toolkit has loaded Xlib for itself; its symbol table lacks this
    // call, so it is looked up in the library already loaded.
    using SetDetectableAutoRepeat = int (*) (::Display*, int, int*);
    static const auto setDetectableAutoRepeat = []() -> SetDetectableAutoRepeat
    {
        auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return xlib != nullptr ? reinterpret_cast<SetDetectableAutoRepeat> (dlsym (xlib, "XkbSetDetectableAutoRepeat")) : nullptr;
    }();

    if (setDetectableAutoRepeat == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    int supported = 0;
    setDetectableAutoRepeat (display, 1, &supported);
#endif
}

bool isKeyDownInTheWindowSystem (int keyCode)
{
#if JUCE_LINUX || JUCE_BSD
    if (toolkitDisplay() == nullptr)
        return false;
#endif
    return juce::KeyPress::isKeyCurrentlyDown (keyCode);
}
