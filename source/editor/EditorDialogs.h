#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor's dialogs. Each returns at once; its callback runs later on the
// message thread and only while the owner (the editor) still exists. Every
// dialog is drawn with the owner's look-and-feel: an alert made by the
// toolkit's own asynchronous helpers would be drawn with the default look.
// Dismissing a dialog from outside (the quit sequence) counts as cancelling.
namespace EditorDialogs
{
// Question icon, the confirming button (result 1, Return) then "Cancel"
// (result 0, Escape), centred over the owner. onConfirmed runs on result 1 only.
void confirm (juce::Component& owner, const juce::String& title, const juce::String& message,
              const juce::String& confirmButton, std::function<void()> onConfirmed);

// Warning icon and one "OK" button, centred over the owner; no callback.
void warn (juce::Component& owner, const juce::String& title, const juce::String& message);

// Question icon, one text field and "OK" (result 1, Return) then "Cancel"
// (result 0, Escape). The window belongs to no component but takes the
// owner's look-and-feel. onAccepted receives the text exactly as typed, on
// "OK" only.
void askForText (juce::Component& owner, const juce::String& title, const juce::String& message,
                 const juce::String& fieldName, const juce::String& fieldLabel, const juce::String& initialText,
                 std::function<void (const juce::String&)> onAccepted);

// Detaches any open dialog from a look-and-feel that is about to be destroyed,
// so that a dialog outliving the editor falls back to the default look.
void releaseLookAndFeel (juce::LookAndFeel& lookAndFeel);
} // namespace EditorDialogs
