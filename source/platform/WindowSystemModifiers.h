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

// Makes the toolkit read the keyboard modifiers of every key press from the
// key event itself: the window system records in each event which modifiers
// were held when it happened. A window manager's own key combination (Alt+Tab
// that ends on the same window, Alt+F4 on another window, Ctrl+Alt+arrow
// switching desktops) takes the keyboard while it runs, and the releases of
// its modifiers never reach the toolkit, which would go on reading every key
// as modified. The event's own record is right even for a key still queued
// when the modifier was released. Installed once for the whole process; call
// it on the message thread. Does nothing without a window-system connection.
void readModifierKeysFromEachKeyPress();

// Asks the window system to send a held key's repeated presses without a
// release before each, as it does by default. The toolkit tells those
// releases from real ones by looking at the next queued event, which may not
// have arrived yet on a busy machine; a held key then looks released and
// pressed again. Call it on the message thread; does nothing without a
// window-system connection or where the server cannot do it.
void reportKeyRepeatWithoutReleases();

// Whether the toolkit's record of the keyboard has the key down (false
// without a window-system connection).
bool isKeyDownInTheWindowSystem (int keyCode);
