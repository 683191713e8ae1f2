#include "LibraryNameBox.h"

LibraryNameBox::LibraryNameBox() : juce::ComboBox (juce::String()) {}

LibraryNameBox::~LibraryNameBox() = default;

void LibraryNameBox::mouseDown (const juce::MouseEvent& e)
{
    if (e.x >= getWidth() - arrowAreaWidth())
    {
        juce::ComboBox::mouseDown (e);
        return;
    }

    // The combo box's own press handling would open the list; a press on the
    // name renames instead.
    if (onNameClicked)
        onNameClicked();
}
