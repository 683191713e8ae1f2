#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "DragAutoScroller.h"

class CantrelPlayerAudioProcessor;

// The active library's songs, one row each. The list is its own model and
// reads the processor's library under its lock whenever it is asked, so it
// never holds a stale copy of the songs.
class CantrelSongListBox : public juce::ListBox,
                           private juce::ListBoxModel,
                           public juce::DragAndDropTarget
{
public:
    explicit CantrelSongListBox (CantrelPlayerAudioProcessor&);
    ~CantrelSongListBox() override;

    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // Where a row dragged to this local position would be inserted: 0 to the
    // song count.
    int insertionIndexForPosition (juce::Point<int> localPosition) const;

    // The index a row dragged from `from` ends at when dropped at insertion
    // position `insert`, in a library of `count` songs.
    static int dropTargetIndex (int from, int insert, int count);

    // Set around programmatic refreshes so that re-selecting the current row
    // does not select (and so restart) the song again.
    bool suppressSelectionChange = false;

    // Insertion position shown while a row is dragged over the list, -1 when none.
    int dropInsertIndex = -1;

    // Re-reads the songs and re-selects the current one without selecting it
    // again in the processor.
    void refreshQuietly();

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRow) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    int songCount() const;
    void showInsertionAt (juce::Point<int> localPosition);

    CantrelPlayerAudioProcessor& processor;

    // A dragged row held near the top or bottom edge scrolls the list, so it
    // can be dropped anywhere in a long library.
    juce::Point<int> lastDragPosition;
    DragAutoScroller dragAutoScroller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CantrelSongListBox)
};
