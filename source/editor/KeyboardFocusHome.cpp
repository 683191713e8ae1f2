#include "KeyboardFocusHome.h"

KeyboardFocusHome::KeyboardFocusHome (juce::Component& homeToKeep) : home (homeToKeep)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    home.addComponentListener (this);
    listenToTopLevelKeys();
}

KeyboardFocusHome::~KeyboardFocusHome()
{
    if (topLevel != nullptr)
        topLevel->removeKeyListener (this);
    home.removeComponentListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

bool KeyboardFocusHome::focusHasFallenAway() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != &home && (focused == nullptr || focused->isParentOf (&home));
}

void KeyboardFocusHome::globalFocusChanged (juce::Component*)
{
    // The toolkit calls this asynchronously, after the change has settled.
    if (! focusHasFallenAway())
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

void KeyboardFocusHome::componentParentHierarchyChanged (juce::Component&)
{
    listenToTopLevelKeys();
}

void KeyboardFocusHome::listenToTopLevelKeys()
{
    auto* newTopLevel = home.getTopLevelComponent();
    if (newTopLevel == &home)
        newTopLevel = nullptr;

    if (topLevel.getComponent() == newTopLevel)
        return;

    if (topLevel != nullptr)
        topLevel->removeKeyListener (this);

    topLevel = newTopLevel;

    if (topLevel != nullptr)
        topLevel->addKeyListener (this);
}

bool KeyboardFocusHome::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Keys the component did not use travel up to the top-level window too;
    // only those that reached the window because the focus had fallen away
    // are the component's.
    if (! focusHasFallenAway() || ! home.isShowing() || home.isCurrentlyBlockedByAnotherModalComponent())
        return false;

    home.grabKeyboardFocus();
    return home.keyPressed (key);
}
