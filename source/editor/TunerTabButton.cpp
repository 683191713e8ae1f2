/*
 * Paints the tuner tab as a filled rounded panel with an outline and a centred label, both
 * brighter when hovered and brightest when pressed; click handling is the base button's.
 */
#include "TunerTabButton.h"
#include "EditorStyle.h"

TunerTabButton::TunerTabButton() : juce::Button ("TUNER")
{
    setButtonText ("TUNER");
    setComponentID ("tuner-tab");
    // The editor keeps the focus so its shortcuts keep working.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

TunerTabButton::~TunerTabButton() = default;

void TunerTabButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    using namespace CantrelEditorStyle;

    const auto bounds = getLocalBounds().toFloat();
    // Pulls the outline half a pixel in from the edge; the jmin keeps a button under one pixel
    // from being reduced below zero size.
    const auto r = bounds.reduced (juce::jmin (0.5f, bounds.getWidth() * 0.5f),
                                   juce::jmin (0.5f, bounds.getHeight() * 0.5f));

    g.setColour (black);
    g.fillRoundedRectangle (r, 4.0f);

    // The label is drawn later in this same colour, so it dims and brightens with the outline.
    const auto c = ambrel.withAlpha (shouldDrawButtonAsDown ? 1.0f : shouldDrawButtonAsHighlighted ? 0.96f : 0.84f);
    g.setColour (c);
    g.drawRoundedRectangle (r, 4.0f, 1.25f);

    g.setFont (juce::Font (11.0f, juce::Font::plain));
    g.drawFittedText ("TUNER", getLocalBounds(), juce::Justification::centred, 1);
}
