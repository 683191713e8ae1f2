#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A held key repeats its press: the window system sends a new press many
// times a second until the release. A key that turns something on or off must
// act once per press, so the presses it has acted on are remembered here
// until the toolkit reports the key released. The keyboard focus leaving
// forgets them all, as the release then goes to another window. A press
// while the window system has the key up (one the program made) always acts.
class HeldKeyLatch
{
public:
    // True for a press that should act, which is then remembered; false for
    // a repeat of a press already acted on, the key never released since.
    bool acceptPress (int keyCode);

    // Forgets the keys that the toolkit no longer reports as down. Call it
    // whenever a key goes up or down.
    void forgetReleasedKeys();

    void forgetAll() { held.clearQuick(); }

private:
    juce::Array<int> held;
};
