/*
 * Pure size arithmetic for the tuner tray. The editor steps its window height with nextHeight,
 * places tab, tray and view with chromeLayout, and checks screen room with grownWindowFits and
 * topForGrownWindow before growing. The view lays out its own children with viewLayout.
 */
#include "TunerTrayGeometry.h"

#include <cmath>

namespace TunerTrayGeometry
{
int nextHeight (int current, int target)
{
    const int step = juce::jlimit (-maxStep, maxStep, target - current);
    const int next = current + step;
    // Example towards 724: from 652 the step of 64 gives 716, and the 8 left are under
    // snapDistance, so the result is 724; from 650 it stops at 714 and needs one more step.
    return std::abs (target - next) < snapDistance ? target : next;
}

ChromeLayout chromeLayout (int width, int height, bool trayOpen, bool overlayFallback)
{
    ChromeLayout layout;

    // In the overlay fallback the window keeps whatever height it has, so the
    // tab stays where the closed window puts it.
    const int tabY = overlayFallback ? closedHeight - 48 : height - 48;
    layout.tab = { (width - 112) / 2, tabY, 112, 22 };

    const bool overlayOpen = overlayFallback && trayOpen;
    // Either way the tray ends 8 pixels above the tab: it starts at 724 with tabY - 732 rows, or
    // at 312 with tabY - 320 rows.
    const int trayHeight = overlayOpen ? tabY - 320 : tabY - 732;
    // Width less 56 leaves a 28-pixel margin on each side and never goes below zero.
    const int trayWidth = juce::jmax (width, 56) - 56;

    if (overlayOpen || (trayHeight >= 17 && height >= closedHeight + 1))
    {
        layout.trayVisible = true;
        layout.tray = { 28, overlayOpen ? 312 : 724, trayWidth, trayHeight };
        // The view sits at the tray's bottom in the overlay; while growing it
        // keeps its full height and the tray clips it.
        const int viewY = overlayFallback ? juce::jmax (trayHeight, 244) - 244 : 0;
        layout.view = juce::Rectangle<int> { 0, viewY, trayWidth, 244 };
    }
    else
    {
        // A hidden tray gets no height, and the view is left unset, so the view keeps whatever
        // bounds it has.
        layout.tray = { 28, 724, trayWidth, 0 };
    }

    return layout;
}

bool grownWindowFits (juce::Rectangle<int> window, int growth, juce::Rectangle<int> usableArea)
{
    const auto grown = window.withHeight (window.getHeight() + juce::jmax (growth, 0));
    return grown.getHeight() <= usableArea.getHeight() && grown.getBottom() <= usableArea.getBottom();
}

std::optional<int> topForGrownWindow (juce::Rectangle<int> window, int growth, juce::Rectangle<int> usableArea)
{
    const int grownHeight = window.getHeight() + juce::jmax (growth, 0);

    // Example: usable area from y 0 to 1000, window at y 400 and 500 tall, growth 200: the grown
    // 700 fits, and the top becomes min(400, 1000 - 700) = 300; a window at y 100 keeps 100.
    if (grownHeight > usableArea.getHeight())
        return std::nullopt;

    // Only ever upwards: a window placed high stays where it is.
    return juce::jmin (window.getY(), usableArea.getBottom() - grownHeight);
}

float clampReferenceA (float hz)
{
    // Infinities are not finite either, so +inf gives 440, not 450.
    if (! std::isfinite (hz))
        hz = 440.0f;

    return juce::jlimit (430.0f, 450.0f, hz);
}

ViewLayout viewLayout (int width, int height)
{
    ViewLayout l;

    auto area = juce::Rectangle<int> (width, height).reduced (8, 4);
    const int w0 = area.getWidth();
    auto header = area.removeFromTop (juce::jmin (area.getHeight(), 56));
    const int headerH = header.getHeight();
    const int rest = area.getHeight();

    l.closeButton = header.removeFromRight (64).reduced (0, 14);
    l.referenceSlider = header.removeFromRight (72).reduced (2, 0);
    l.referenceLabel = header.removeFromRight (88).reduced (0, 16);
    l.noteLabel = header.removeFromLeft (96).reduced (0, 2);
    header = header.reduced (6, 2);
    l.titleLabel = header.removeFromTop (28);
    l.chromaticLabel = header.removeFromTop (16);

    if (rest < 52)
        return l; // header only: empty gauge and zero-sized readouts

    // The gauge leaves 12 pixels at each side of the view and ends 6 pixels above its bottom:
    // width w0 - 8 starting at x 12 reaches the view width less 12.
    l.gauge = { 12.0f, (float) (headerH + 6), (float) (juce::jmax (w0, 8) - 8), (float) (juce::jmax (rest, 4) - 4) };

    if (l.gauge.getWidth() > 0.0f && l.gauge.getHeight() > 0.0f)
    {
        const int rowY = juce::roundToInt (l.gauge.getBottom() - 22.0f);
        // Three equal columns: at a view width of 600 the gauge is 576 wide, so col is 192, and
        // the status and cents labels start at 204 and 396.
        const int col = juce::roundToInt (l.gauge.getWidth() / 3.0f);
        const int gaugeX = juce::roundToInt (l.gauge.getX());
        l.frequencyLabel = { 24, rowY, col, 18 };
        l.statusLabel = { gaugeX + col, rowY, col, 18 };
        l.centsLabel = { gaugeX + 2 * col, rowY, col - 12, 18 };
    }

    return l;
}
} // namespace TunerTrayGeometry
