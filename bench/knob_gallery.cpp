// Writes pictures of the LED-ring knobs, as the editor and the tuner view size
// them, at several values and disabled, so a person can look at the drawing.
// Usage: knob_gallery [output folder]   (default: a folder in the temp directory)

#include <iostream>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/OrvaneLedRingControl.h"

namespace
{
// Draws the LED-ring knob configurations into PNG strips. main picks the output folder and, for
// each knobUses entry, paintRow builds an offscreen control sized, ranged and suffixed from that
// entry. It paints the control at five positions and once disabled, side by side in one image at
// double scale, and main writes the image as the entry's fileName with .png added.
struct KnobUse
{
    const char* fileName;
    OrvaneControls::LedRingLayout layout;
    int width, height, boxWidth, boxHeight;
    double minimum, maximum, step;
    const char* suffix;
};

// Each entry gives the component size, the text box size, and the slider range, step and value
// suffix for one place the knob is used.
const KnobUse knobUses[] = {
    { "volume",      { 54.0f, 0.38f },  92,  82, 78, 18, -60.0,   6.0, 0.1,  " dB" },
    { "speed",       { 112.0f, 0.5f }, 168, 184, 96, 16,  50.0, 125.0, 0.01, "%" },
    { "pitch",       { 112.0f, 0.5f }, 168, 184, 96, 16, -12.0,  12.0, 1.0,  " st" },
    { "reference-a", { 36.0f, 0.42f },  68,  56, 80, 20, 430.0, 450.0, 0.1,  " Hz" },
};

const juce::Colour accent (0xffb87333);
const juce::Colour backdrop (0xff1f1c19);
// Every logical pixel becomes two image pixels, so the pictures show detail finer than the
// component's own coordinates.
constexpr float pictureScale = 2.0f;

// One row: the knob at 0, 1/4, 1/2, 3/4 and all of its range, then disabled at 1/2.
juce::Image paintRow (const KnobUse& use)
{
    const double proportions[] = { 0.0, 0.25, 0.5, 0.75, 1.0, 0.5 };
    const int cells = (int) std::size (proportions);
    const int gap = 12;

    // Pixel size is the logical size times pictureScale: for volume, 6 × (92 + 12) + 12 = 636 by
    // 82 + 24 = 106, giving 1272 × 212 pixels.
    juce::Image sheet (juce::Image::ARGB,
                       juce::roundToInt ((float) (cells * (use.width + gap) + gap) * pictureScale),
                       juce::roundToInt ((float) (use.height + 2 * gap) * pictureScale), true);
    juce::Graphics g (sheet);
    g.fillAll (backdrop);
    g.addTransform (juce::AffineTransform::scale (pictureScale));

    // The knob sits in a parent so that disabling the parent disables it for the last cell without
    // touching the knob's own enabled flag.
    juce::Component parent;
    OrvaneControls::OrvaneLedRingControl knob (accent, use.layout);
    parent.addAndMakeVisible (knob);
    knob.setRange (use.minimum, use.maximum, use.step);
    knob.setTextValueSuffix (use.suffix);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, use.boxWidth, use.boxHeight);
    knob.setBounds (0, 0, use.width, use.height);

    for (int i = 0; i < cells; ++i)
    {
        parent.setEnabled (i < cells - 1);
        // The proportion is mapped through the slider's range, so 0.5 of volume's -60 .. 6 range
        // lands near -27 dB, rounded to its 0.1 step.
        knob.setValue (knob.proportionOfLengthToValue (proportions[i]), juce::dontSendNotification);

        // Restores the origin after each cell so the offsets do not add up across cells.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (gap + i * (use.width + gap), gap);
        knob.paintEntireComponent (g, true);
    }

    return sheet;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("cantrel-knob-gallery");
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    juce::PNGImageFormat png;
    for (const auto& use : knobUses)
    {
        const auto file = folder.getChildFile (juce::String (use.fileName) + ".png");
        // Removed first because a file output stream writes after any existing contents.
        file.deleteFile();
        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! png.writeImageToStream (paintRow (use), out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    std::cout << "Knob pictures (0, 25, 50, 75, 100 % and disabled at 50 %) in "
              << folder.getFullPathName() << "\n";
    return 0;
}
