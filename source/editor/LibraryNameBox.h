#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The library box: a combo box whose arrow opens the list of libraries and
// whose name, when clicked, asks to rename the active library instead.
class LibraryNameBox : public juce::ComboBox
{
public:
    LibraryNameBox();
    ~LibraryNameBox() override;

    void mouseDown (const juce::MouseEvent&) override;

    // Called when the name (anything left of the arrow area) is pressed.
    std::function<void()> onNameClicked;

    // Width of the arrow area at the box's right edge.
    int arrowAreaWidth() const noexcept { return juce::jmin (getHeight(), 24); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryNameBox)
};
