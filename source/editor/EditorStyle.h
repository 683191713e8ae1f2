#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's palette, panel rectangles and label style, shared by every file
// of the editor so that all parts of the window speak with one look.
namespace CantrelEditorStyle
{
const juce::Colour ambrel       { 0xffb87333 };
const juce::Colour darkAmbrel   { 0xff754824 };
const juce::Colour brightAmbrel { 0xffd99a65 };
const juce::Colour cream        { 0xfff1e8df };
const juce::Colour muted        { 0xffaaa097 };
const juce::Colour panel        { 0xff090909 };
const juce::Colour tuningPanel  { 0xff4a382c };
const juce::Colour loopPanel    { 0xff2d4148 };
const juce::Colour red          { 0xffef9a91 };
const juce::Colour black        { 0xff000000 };

// The surface and outline of buttons, boxes and the song list.
const juce::Colour controlSurface { 0xff2b2825 };
const juce::Colour controlOutline { 0xff554a42 };

const juce::Rectangle<float> headerPanelBounds { 25.5f, 25.5f, 849.0f, 79.0f };
const juce::Rectangle<float> tuningPanelBounds { 42.0f, 483.0f, 578.0f, 232.0f };
const juce::Rectangle<float> loopPanelBounds   { 632.0f, 483.0f, 226.0f, 232.0f };

// Window sizes: the tray adds its height below the normal content.
constexpr int editorWidth = 900;
constexpr int closedHeight = 772;
constexpr int openHeight = 1024;

// Letter-spaced caption font. JUCE 7.0.5 has no FontOptions: the plain Font
// constructor with a kerning factor gives the same result.
inline juce::Font trackedFont (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain).withExtraKerningFactor (0.1f);
}

// The editor's label style: cream, 13 pt plain, clicks pass through.
inline void configureLabel (juce::Label& label, juce::Justification justification)
{
    label.setColour (juce::Label::textColourId, cream);
    label.setFont (juce::Font (13.0f, juce::Font::plain));
    label.setJustificationType (justification);
    label.setInterceptsMouseClicks (false, false);
}

// True when the keyboard focus sits in a text editor (a dialog's field or a
// knob's value box being typed into), which keeps the keys for itself.
inline bool focusIsInTextEditor()
{
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return true;

    return false;
}
} // namespace CantrelEditorStyle
