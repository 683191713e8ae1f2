#pragma once

// The toolkit keeps its own idea of which modifier keys are held, changed only
// by the key presses and releases its windows receive. A release that goes to
// another window (the window manager takes Alt's release after Alt+Tab) never
// arrives, so the toolkit would go on reading every key as Alt+key. This
// replaces the toolkit's modifier state with what the window system reports
// as held now. Call it on the message thread while a window-system event is
// being handled (focus coming back), so that the events queued after it
// still correct the state in their order.
void refreshModifierKeysFromWindowSystem();
