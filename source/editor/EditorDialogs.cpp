#include "EditorDialogs.h"

#include <optional>

namespace EditorDialogs
{
namespace
{
// An alert that stays where it was put when shown. On Linux the toolkit can
// take a position from the window system that is only the window manager's
// stand-in for a window it is still framing (the screen's top-left corner),
// and then sends the window there with its first paint: a confirmation would
// open in the corner of the screen, far from the editor, now and then. A move
// the person did not make (no mouse press on the window) is undone.
class PlaceKeepingAlertWindow : public juce::AlertWindow
{
public:
    using juce::AlertWindow::AlertWindow;

    // Remembers the current position as the one to keep.
    void keepCurrentPlace() { placeToKeep = getPosition(); }

protected:
    void moved() override
    {
        juce::AlertWindow::moved();

        if (! placeToKeep.has_value() || getPosition() == *placeToKeep || correctionsLeft <= 0)
            return;

        // Not from inside the toolkit's handling of the window system's notice.
        --correctionsLeft;
        juce::Component::SafePointer<PlaceKeepingAlertWindow> self (this);
        juce::MessageManager::callAsync ([self]
        {
            if (self != nullptr && self->placeToKeep.has_value())
                self->setTopLeftPosition (*self->placeToKeep);
        });
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // The person may drag the window wherever they like.
        placeToKeep.reset();
        juce::AlertWindow::mouseDown (e);
    }

private:
    std::optional<juce::Point<int>> placeToKeep;
    int correctionsLeft = 4; // never fight a window manager that insists
};

// Shows the window modally, deleting it when dismissed; the callback runs
// before the window is deleted, so it may still read the window's fields.
void showModal (PlaceKeepingAlertWindow* window, juce::Component& owner, std::function<void (int, juce::AlertWindow&)> onResult)
{
    window->setLookAndFeel (&owner.getLookAndFeel());
    window->keepCurrentPlace();

    juce::Component::SafePointer<juce::Component> weakOwner (&owner);
    juce::Component::SafePointer<juce::AlertWindow> weakWindow (window);

    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [weakOwner, weakWindow, onResult = std::move (onResult)] (int result)
                                 {
                                     if (weakOwner != nullptr && weakWindow != nullptr && onResult)
                                         onResult (result, *weakWindow);
                                 }),
                             true);
}

// An alert with one text field that keeps the keyboard in that field while
// it is open. On a desktop the window manager focuses the new window only
// after the toolkit has shown it and given the field the focus; on the way
// the focus can land on the window itself, on its first button (the toolkit
// restores the focus it gave there before the field took it) or back in the
// window below, and typing would then be lost. Whenever that happens the
// field takes the focus again. The buttons need no focus: they answer their
// keys (Return, Escape) and clicks without it.
class TextPromptWindow : public PlaceKeepingAlertWindow,
                         private juce::FocusChangeListener
{
public:
    TextPromptWindow (const juce::String& title, const juce::String& message, juce::String fieldNameToKeep)
        : PlaceKeepingAlertWindow (title, message, juce::MessageBoxIconType::QuestionIcon, nullptr),
          fieldName (std::move (fieldNameToKeep))
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    ~TextPromptWindow() override
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    }

private:
    // The toolkit tells of a focus change a moment after it happens, so a key
    // typed at once can reach the window or its button before the field has
    // the focus back; it is typing meant for the field.
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (PlaceKeepingAlertWindow::keyPressed (key))
            return true;

        auto* field = getTextEditor (fieldName);
        if (field == nullptr || field->hasKeyboardFocus (true))
            return false;

        field->grabKeyboardFocus();
        return field->keyPressed (key);
    }

    void globalFocusChanged (juce::Component* focused) override
    {
        auto* field = getTextEditor (fieldName);
        if (field == nullptr || ! isShowing() || ! isCurrentlyModal (true))
            return;

        if (focused == field)
            return;

        // Nothing focused: only when this window has the input focus, so the
        // field never pulls the focus from another application.
        if (focused == nullptr)
            if (auto* peer = getPeer(); peer == nullptr || ! peer->isFocused())
                return;

        field->grabKeyboardFocus();
    }

    const juce::String fieldName;
};
} // namespace

void confirm (juce::Component& owner, const juce::String& title, const juce::String& message,
              const juce::String& confirmButton, std::function<void()> onConfirmed)
{
    auto* window = new PlaceKeepingAlertWindow (title, message, juce::MessageBoxIconType::QuestionIcon, &owner);
    // The keys a two-button alert of the toolkit's own would have: Return and
    // the first letter confirm, Escape and the first letter of "Cancel" cancel.
    const juce::String cancel ("Cancel");
    const juce::KeyPress confirmLetter ((int) juce::CharacterFunctions::toLowerCase (confirmButton[0]), 0, 0);
    juce::KeyPress cancelLetter ((int) juce::CharacterFunctions::toLowerCase (cancel[0]), 0, 0);
    if (cancelLetter == confirmLetter)
        cancelLetter = juce::KeyPress();

    window->addButton (confirmButton, 1, juce::KeyPress (juce::KeyPress::returnKey), confirmLetter);
    window->addButton (cancel, 0, juce::KeyPress (juce::KeyPress::escapeKey), cancelLetter);

    showModal (window, owner, [onConfirmed = std::move (onConfirmed)] (int result, juce::AlertWindow&)
    {
        if (result == 1 && onConfirmed)
            onConfirmed();
    });
}

void warn (juce::Component& owner, const juce::String& title, const juce::String& message)
{
    auto* window = new PlaceKeepingAlertWindow (title, message, juce::MessageBoxIconType::WarningIcon, &owner);
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    showModal (window, owner, nullptr);
}

void askForText (juce::Component& owner, const juce::String& title, const juce::String& message,
                 const juce::String& fieldName, const juce::String& fieldLabel, const juce::String& initialText,
                 std::function<void (const juce::String&)> onAccepted)
{
    auto* window = new TextPromptWindow (title, message, fieldName);
    window->addTextEditor (fieldName, initialText, fieldLabel, false);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    showModal (window, owner, [fieldName, onAccepted = std::move (onAccepted)] (int result, juce::AlertWindow& w)
    {
        const auto text = w.getTextEditor (fieldName) != nullptr ? w.getTextEditorContents (fieldName) : juce::String();
        if (result == 1 && onAccepted)
            onAccepted (text);
    });

    // The window's own focus would land on its first button; typing belongs
    // in the field, with the initial text selected to be replaced.
    if (auto* field = window->getTextEditor (fieldName))
        field->grabKeyboardFocus();
}

void releaseLookAndFeel (juce::LookAndFeel& lookAndFeel)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (&window->getLookAndFeel() == &lookAndFeel)
                window->setLookAndFeel (nullptr);
}
} // namespace EditorDialogs
