#pragma once

// Switches the standalone host's audio input for the tuner on or off; does
// nothing outside the standalone application. Defined with the processor.
void prepareCantrelPlayerStandaloneInput (bool enable);
