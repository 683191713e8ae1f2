#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Scrolls a viewport while something dragged over it is held near its top or
// bottom edge. The toolkit reports a drag only when the pointer moves, so a
// timer keeps the scrolling going while the pointer rests in an edge band.
class DragAutoScroller : private juce::Timer
{
public:
    // `onScrolled` runs after every step that moved the view, so the owner can
    // recompute what lies under the resting pointer.
    DragAutoScroller (juce::Viewport&, std::function<void()> onScrolled);
    ~DragAutoScroller() override;

    // The dragged pointer, in the viewport's coordinates: scrolling runs while
    // it is within an edge band and stops when it leaves the band.
    void dragMovedTo (juce::Point<int> positionInViewport);

    // The drag left or ended.
    void stop();

    // Height of the band at each edge, and the most a step scrolls.
    static constexpr int edgeBand = 20;
    static constexpr int maximumStep = 12;
    static constexpr int stepIntervalMs = 40;

private:
    void timerCallback() override;
    bool isInEdgeBand (juce::Point<int>) const;

    juce::Viewport& viewport;
    std::function<void()> onScrolled;
    juce::Point<int> pointer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragAutoScroller)
};
