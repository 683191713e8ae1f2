#include "KeyboardFocusHome.h"

KeyboardFocusHome::KeyboardFocusHome (juce::Component& homeToKeep) : home (homeToKeep)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardFocusHome::~KeyboardFocusHome()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void KeyboardFocusHome::globalFocusChanged (juce::Component* focused)
{
    // The toolkit calls this asynchronously, after the change has settled.
    if (focused == &home || (focused != nullptr && ! focused->isParentOf (&home)))
        return;

    if (! home.isShowing() || home.isCurrentlyBlockedByAnotherModalComponent())
        return;

    // Only inside a window that has the input focus: taking the focus asks the
    // window system for it, which must never pull it from another window.
    auto* peer = home.getPeer();
    if (peer == nullptr || ! peer->isFocused())
        return;

    home.grabKeyboardFocus();
}
