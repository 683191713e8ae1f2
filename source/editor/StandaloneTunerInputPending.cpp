#include "StandaloneTunerInput.h"

// Stand-in until the device-switching code is merged; remove this file then.
void prepareCantrelPlayerStandaloneInput (bool) {}
