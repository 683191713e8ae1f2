#pragma once

#include "EditorStyle.h"

#include <optional>

// The tuner tray's arithmetic: the window-height animation step, where the tab,
// the tray and the view go, the reference-A clamp and the view's own layout.
// Pure functions, so the editor and the view only apply their results.
namespace TunerTrayGeometry
{
using CantrelEditorStyle::closedHeight;
using CantrelEditorStyle::openHeight;
constexpr int maxStep = 64;
constexpr int snapDistance = 9;

// The next editor height on the way from current to target: at most 64 pixels
// a step, and a remainder below 9 pixels is covered in the same step.
int nextHeight (int current, int target);

struct ChromeLayout
{
    juce::Rectangle<int> tab;
    bool trayVisible = false;
    juce::Rectangle<int> tray;
    std::optional<juce::Rectangle<int>> view; // relative to the tray; empty: leave the view alone
};

// Where the tab, tray and view go for an editor of the given size; in the
// overlay fallback the tray is laid over the editor's content instead.
ChromeLayout chromeLayout (int width, int height, bool trayOpen, bool overlayFallback);

// Whether a window with these screen bounds (its frame included), grown by
// `growth` pixels at the bottom, still lies within the screen's usable area
// from top to bottom.
bool grownWindowFits (juce::Rectangle<int> window, int growth, juce::Rectangle<int> usableArea);

// Where the top of such a window has to be for the grown window to lie within
// the usable area: its own top when it ends within the area as it is, else
// just high enough to end on the area's last row. Empty when the grown window
// is taller than the area, so that no place fits it.
std::optional<int> topForGrownWindow (juce::Rectangle<int> window, int growth, juce::Rectangle<int> usableArea);

// A reference A as the editor stores it: non-finite values become 440 Hz,
// the rest is kept within 430..450 Hz.
float clampReferenceA (float hz);

struct ViewLayout
{
    juce::Rectangle<int> closeButton, referenceSlider, referenceLabel, noteLabel, titleLabel, chromaticLabel;
    juce::Rectangle<float> gauge;
    juce::Rectangle<int> frequencyLabel, statusLabel, centsLabel;
};

// The tuner view's children and gauge panel for a view of the given size; below
// a 52-pixel gauge area only the header row remains.
ViewLayout viewLayout (int width, int height);
} // namespace TunerTrayGeometry
