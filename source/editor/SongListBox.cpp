#include "SongListBox.h"
#include "ActiveSongCount.h"
#include "EditorStyle.h"
#include "PluginEditor.h"
#include "engine/PluginProcessor.h"

namespace
{
// The active library's songs, or null when the active index is out of range.
// The caller holds the library lock.
const std::vector<CantrelLibrary::Song>* activeSongs (const CantrelLibrary& library)
{
    if (! juce::isPositiveAndBelow (library.activeLibrary, (int) library.libraries.size()))
        return nullptr;

    return &library.libraries[(size_t) library.activeLibrary].songs;
}
} // namespace

CantrelSongListBox::CantrelSongListBox (CantrelPlayerAudioProcessor& p)
    : juce::ListBox (juce::String(), nullptr),
      processor (p),
      dragAutoScroller (*getViewport(), [this] { showInsertionAt (lastDragPosition); })
{
    setModel (this);
    setRowHeight (24);
    setMultipleSelectionEnabled (false);
    setClickingTogglesRowSelection (false);
    setComponentID ("song-list");
    // The editor keeps the focus so its shortcuts keep working.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setColour (juce::ListBox::backgroundColourId, CantrelEditorStyle::controlSurface);
    setColour (juce::ListBox::outlineColourId, CantrelEditorStyle::controlOutline);
    setOutlineThickness (1);
    getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, CantrelEditorStyle::controlOutline);
}

CantrelSongListBox::~CantrelSongListBox()
{
    // The model part of this object goes before the list part.
    setModel (nullptr);
}

int CantrelSongListBox::songCount() const
{
    return activeSongCount (processor);
}

int CantrelSongListBox::getNumRows()
{
    return songCount();
}

void CantrelSongListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // Painting works on a copy of the row's song so the lock is never held while drawing.
    CantrelLibrary::Song song;
    {
        const juce::ScopedLock sl (processor.libraryLock);
        const auto* songs = activeSongs (processor.library);
        if (songs == nullptr || ! juce::isPositiveAndBelow (row, (int) songs->size()))
            return;
        song = (*songs)[(size_t) row];
    }

    if (rowIsSelected)
        g.fillAll (CantrelEditorStyle::darkAmbrel);

    auto text = song.title;
    if (! song.file.existsAsFile())
        text += "  (missing)";

    g.setColour (CantrelEditorStyle::cream);
    g.setFont (juce::Font (14.0f, juce::Font::plain));
    g.drawText (text, juce::Rectangle<float> (8.0f, 0.0f, (float) width - 16.0f, (float) height),
                juce::Justification::centredLeft, true);
}

void CantrelSongListBox::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);

    const int count = songCount();

    if (count == 0)
    {
        g.setColour (CantrelEditorStyle::muted);
        g.setFont (juce::Font (13.0f, juce::Font::plain));
        g.drawFittedText ("Add an audio file to begin", getLocalBounds().reduced (8), juce::Justification::centred, 2);
        return;
    }

    if (dropInsertIndex < 0)
        return;

    const int y = dropInsertIndex < count ? getRowPosition (dropInsertIndex, true).getY()
                                          : getRowPosition (count - 1, true).getBottom() - 1;
    g.setColour (CantrelEditorStyle::brightAmbrel);
    g.fillRect (4, y, getWidth() - 8, 2);
}

bool CantrelSongListBox::keyPressed (const juce::KeyPress& key)
{
    // The toolkit's own arrow-key navigation is never used: keys act as on the editor.
    if (auto* editor = findParentComponentOfClass<CantrelPlayerAudioProcessorEditor>())
        return editor->keyPressed (key);

    return false;
}

void CantrelSongListBox::selectedRowsChanged (int lastRow)
{
    if (lastRow < 0 || suppressSelectionChange || lastRow == processor.currentSongIndex.load())
        return;

    processor.selectSong (lastRow);
}

void CantrelSongListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (! juce::isPositiveAndBelow (row, songCount()))
        return;

    // Stores the parameters into the previous song, selects this one, stops,
    // rewinds, clears the loop, posts the load and applies the song's settings.
    processor.selectSong (row);

    // Set only now, so the one load that follows (the posts coalesce) starts playback.
    processor.playWhenLoaded = true;
    processor.postLoad();

    refreshQuietly();

    if (auto* editor = findParentComponentOfClass<CantrelPlayerAudioProcessorEditor>())
        editor->grabKeyboardFocus();
}

juce::var CantrelSongListBox::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    if (rows.size() != 1)
        return {};

    return rows[0];
}

bool CantrelSongListBox::isInterestedInDragSource (const SourceDetails& details)
{
    // Only this list's own rows: nothing dragged in from elsewhere is taken.
    return details.sourceComponent.get() == this && details.description.isInt();
}

int CantrelSongListBox::insertionIndexForPosition (juce::Point<int> position) const
{
    const int count = songCount();
    if (count < 1)
        return 0;

    // The toolkit's row lookup uses the row total of the last content update.
    const int row = getRowContainingPosition (position.x, position.y);
    if (row >= 0)
    {
        const int rowTop = getRowPosition (row, true).getY();
        return position.y >= rowTop + getRowHeight() / 2 ? row + 1 : row;
    }

    return position.y > 0 ? count : 0;
}

int CantrelSongListBox::dropTargetIndex (int from, int insert, int count)
{
    // Removing the dragged row first shifts every later position up by one.
    const int target = from < insert ? insert - 1 : insert;

    if (target < 0)
        return 0;

    return juce::jmin (target, juce::jmax (count, 1) - 1);
}

void CantrelSongListBox::showInsertionAt (juce::Point<int> localPosition)
{
    dropInsertIndex = insertionIndexForPosition (localPosition);
    repaint();
}

void CantrelSongListBox::itemDragMove (const SourceDetails& details)
{
    lastDragPosition = details.localPosition;
    showInsertionAt (lastDragPosition);
    dragAutoScroller.dragMovedTo (getViewport()->getLocalPoint (this, lastDragPosition));
}

void CantrelSongListBox::itemDragExit (const SourceDetails&)
{
    dragAutoScroller.stop();
    dropInsertIndex = -1;
    repaint();
}

void CantrelSongListBox::itemDropped (const SourceDetails& details)
{
    const int from = (int) details.description;
    const int insert = insertionIndexForPosition (details.localPosition);
    dragAutoScroller.stop();
    dropInsertIndex = -1;

    const int target = dropTargetIndex (from, insert, songCount());

    // A stale or out-of-range source is ignored by the processor.
    if (from != target)
        processor.moveSong (from, target);

    refreshQuietly();

    // The toolkit's drag image takes the keyboard focus for its Escape key and
    // drops it when it goes; the editor takes it back so the shortcuts work.
    if (auto* editor = findParentComponentOfClass<CantrelPlayerAudioProcessorEditor>())
        editor->grabKeyboardFocus();
}

void CantrelSongListBox::refreshQuietly()
{
    const juce::ScopedValueSetter<bool> quiet (suppressSelectionChange, true);
    updateContent();

    // The content update repaints only rows whose number or selection changed;
    // the empty-list text and the insertion line are drawn over the whole list.
    repaint();

    const int current = processor.currentSongIndex.load();
    if (juce::isPositiveAndBelow (current, songCount()))
        selectRow (current);
    else
        deselectAllRows();
}
