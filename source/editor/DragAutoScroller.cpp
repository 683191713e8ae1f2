#include "DragAutoScroller.h"

DragAutoScroller::DragAutoScroller (juce::Viewport& v, std::function<void()> scrolled)
    : viewport (v), onScrolled (std::move (scrolled))
{
}

DragAutoScroller::~DragAutoScroller()
{
    stopTimer();
}

bool DragAutoScroller::isInEdgeBand (juce::Point<int> p) const
{
    return p.y < edgeBand || p.y >= viewport.getMaximumVisibleHeight() - edgeBand;
}

void DragAutoScroller::dragMovedTo (juce::Point<int> positionInViewport)
{
    pointer = positionInViewport;

    if (! isInEdgeBand (pointer))
        stop();
    else if (! isTimerRunning())
        startTimer (stepIntervalMs);
}

void DragAutoScroller::stop()
{
    stopTimer();
}

void DragAutoScroller::timerCallback()
{
    // The toolkit's own edge scrolling: faster the nearer the pointer is to
    // the edge, nothing once the view has reached the end.
    if (viewport.autoScroll (pointer.x, pointer.y, edgeBand, maximumStep) && onScrolled != nullptr)
        onScrolled();
}
