#include "HeldKeyLatch.h"
#include "platform/WindowSystemModifiers.h"

bool HeldKeyLatch::acceptPress (int keyCode)
{
    // A press of a key that the window system does not have down was made by
    // the program itself, not by a held key: it always acts.
    if (! isKeyDownInTheWindowSystem (keyCode))
    {
        held.removeAllInstancesOf (keyCode);
        return true;
    }

    if (held.contains (keyCode))
        return false;

    held.add (keyCode);
    return true;
}

void HeldKeyLatch::forgetReleasedKeys()
{
    held.removeIf ([] (int keyCode) { return ! isKeyDownInTheWindowSystem (keyCode); });
}
