#pragma once

namespace OrvaneControls
{

// Size and placement of an LED ring inside its control's knob area (the
// control less its value box). Passed by value; never changes once a control
// is built.
struct LedRingLayout
{
    // Ring diameter in pixels; 0 or less: the knob area's smaller side less 8.
    float diameter = 0.0f;

    // Height of the ring's centre as a fraction of the knob area's height,
    // clamped to 0..1 when drawn.
    float verticalCentre = 0.5f;
};

} // namespace OrvaneControls
