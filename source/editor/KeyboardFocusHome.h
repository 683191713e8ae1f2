#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps the keyboard focus with one component (the editor) on a desktop.
//
// The focus may fall away from it without anything taking it: a knob's value
// box closes and its text field goes, or the window manager gives the window
// the input focus after the editor was shown and the toolkit then hands the
// focus to the top-level window rather than to the editor. Whenever the focus
// ends up on nothing or on one of the component's parents while the
// component's window has the input focus, the component takes it back. Focus
// held by anything else (an open text field, a dialog's button, another
// window) is left alone, and so is a component blocked by a modal window.
//
// Taking the focus back happens after the toolkit's focus notice, which comes
// asynchronously; a key pressed in that moment reaches the top-level window,
// so the top-level window's keys are passed to the component as well while
// the focus is on nothing or on a parent.
class KeyboardFocusHome : private juce::FocusChangeListener,
                          private juce::ComponentListener,
                          private juce::KeyListener
{
public:
    explicit KeyboardFocusHome (juce::Component& home);
    ~KeyboardFocusHome() override;

private:
    void globalFocusChanged (juce::Component* focused) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    bool focusHasFallenAway() const;
    void listenToTopLevelKeys();

    juce::Component& home;
    juce::Component::SafePointer<juce::Component> topLevel;

    JUCE_DECLARE_NON_COPYABLE (KeyboardFocusHome)
};
