#include "SongListBox.h"
#include "EditorStyle.h"
#include "PluginEditor.h"
#include "engine/PluginProcessor.h"

CantrelSongListBox::CantrelSongListBox (CantrelPlayerAudioProcessor& p)
    : juce::ListBox (juce::String(), nullptr), processor (p)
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
    const juce::ScopedLock sl (processor.libraryLock);
    const auto& lib = processor.library;

    if (! juce::isPositiveAndBelow (lib.activeLibrary, (int) lib.libraries.size()))
        return 0;

    return (int) lib.libraries[(size_t) lib.activeLibrary].songs.size();
}

int CantrelSongListBox::getNumRows()
{
    return songCount();
}

void CantrelSongListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    juce::String title;

    {
        const juce::ScopedLock sl (processor.libraryLock);
        const auto& lib = processor.library;

        if (! juce::isPositiveAndBelow (lib.activeLibrary, (int) lib.libraries.size()))
            return;

        const auto& songs = lib.libraries[(size_t) lib.activeLibrary].songs;

        if (! juce::isPositiveAndBelow (row, (int) songs.size()))
            return;

        title = songs[(size_t) row].title;
    }

    if (rowIsSelected)
        g.fillAll (CantrelEditorStyle::darkAmbrel);

    g.setColour (CantrelEditorStyle::cream);
    g.setFont (juce::Font (14.0f, juce::Font::plain));
    g.drawText (title, juce::Rectangle<float> (8.0f, 0.0f, (float) width - 16.0f, (float) height),
                juce::Justification::centredLeft, true);
}

void CantrelSongListBox::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);
}

bool CantrelSongListBox::keyPressed (const juce::KeyPress& key)
{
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

void CantrelSongListBox::listBoxItemDoubleClicked (int, const juce::MouseEvent&) {}

juce::var CantrelSongListBox::getDragSourceDescription (const juce::SparseSet<int>&)
{
    return {};
}

bool CantrelSongListBox::isInterestedInDragSource (const SourceDetails&)
{
    return false;
}

void CantrelSongListBox::itemDragMove (const SourceDetails&) {}

void CantrelSongListBox::itemDragExit (const SourceDetails&) {}

void CantrelSongListBox::itemDropped (const SourceDetails&) {}
