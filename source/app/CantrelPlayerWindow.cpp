#include "CantrelPlayerWindow.h"
#include "StateFileReading.h"
#include "WindowPlacement.h"
#include "platform/DesktopWorkArea.h"
#include "platform/WindowSystemModifiers.h"

namespace
{
enum OptionsMenuItem
{
    audioSettingsItem = 1,
    saveStateItem = 2,
    loadStateItem = 3,
    resetStateItem = 4
};

void requestQuit()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
} // namespace

CantrelPlayerWindow::CantrelPlayerWindow (const juce::String& title,
                                          juce::Colour backgroundColour,
                                          juce::PropertySet* settings,
                                          const juce::Array<juce::StandalonePluginHolder::PluginInOuts>& channelConfiguration)
    : juce::StandaloneFilterWindow (title, backgroundColour, settings, false, juce::String(), nullptr,
                                    channelConfiguration, false)
{
    keepTitleBarOnScreen();
    keepOptionsButtonOutOfTheFocus();
    juce::Desktop::getInstance().addGlobalMouseListener (&blockedCloseClickWatcher);
}

CantrelPlayerWindow::~CantrelPlayerWindow()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (&blockedCloseClickWatcher);
}

void CantrelPlayerWindow::keepTitleBarOnScreen()
{
    // The toolkit centres a new window on the screen, so one taller than the
    // screen would open with its title bar above the top edge, out of reach,
    // and one placed without regard to the panels could open under one.
    if (const auto usable = DesktopWorkArea::usableAreaFor (getBounds()))
        setTopLeftPosition (topLeftWithinUsableArea (getBounds(), *usable));
}

void CantrelPlayerWindow::keepOptionsButtonOutOfTheFocus()
{
    // The toolkit's button is a private member; it is the window's own child
    // named by its text.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "Options")
        {
            button->setWantsKeyboardFocus (false);
            button->setMouseClickGrabsKeyboardFocus (false);
        }
}

// Both are called while the window system's focus event is handled, before
// any key that follows it is judged.
void CantrelPlayerWindow::focusGained (FocusChangeType)
{
    refreshModifierKeysFromWindowSystem();
}

void CantrelPlayerWindow::focusOfChildComponentChanged (FocusChangeType cause)
{
    juce::StandaloneFilterWindow::focusOfChildComponentChanged (cause);

    if (hasKeyboardFocus (true))
        refreshModifierKeysFromWindowSystem();
}

void CantrelPlayerWindow::closeButtonPressed()
{
    requestQuit();
}

void CantrelPlayerWindow::BlockedCloseClickWatcher::mouseDown (const juce::MouseEvent& event)
{
    // Global listeners hear every click; only one that a modal dialog kept
    // from the close button is ours to act on (an unblocked click reaches
    // the button itself).
    auto* closeButton = window.getCloseButton();
    auto* target = event.originalComponent;

    if (closeButton == nullptr || target == nullptr)
        return;

    if ((target == closeButton || closeButton->isParentOf (target)) && closeButton->isCurrentlyBlockedByAnotherModalComponent())
        window.closeButtonPressed();
}

void CantrelPlayerWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem (audioSettingsItem, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveStateItem, TRANS ("Save current state..."));
    menu.addItem (loadStateItem, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetStateItem, TRANS ("Reset to default state"));

    menu.showMenuAsync (juce::PopupMenu::Options(), juce::ModalCallbackFunction::forComponent (optionsMenuChosen, this));
}

void CantrelPlayerWindow::optionsMenuChosen (int result, CantrelPlayerWindow* window)
{
    if (window != nullptr)
        window->handleOptionsMenuResult (result);
}

void CantrelPlayerWindow::handleOptionsMenuResult (int result)
{
    if (result == loadStateItem)
        askUserToLoadState();
    else if (result != 0)
        handleMenuResult (result);
}

void CantrelPlayerWindow::askUserToLoadState()
{
    auto* holder = getPluginHolder();
    stateFileChooser = std::make_unique<juce::FileChooser> (TRANS ("Load a saved state"), holder->getLastFile(), juce::String());

    stateFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   [this] (const juce::FileChooser& chooser)
                                   {
                                       if (chooser.getResult() == juce::File{})
                                           return;

                                       getPluginHolder()->setLastFile (chooser);
                                       loadStateFrom (chooser.getResult());
                                   });
}

void CantrelPlayerWindow::loadStateFrom (const juce::File& file)
{
    juce::MemoryBlock data;

    if (CantrelStateFile::read (file, data))
    {
        if (auto* processor = getAudioProcessor())
            processor->setStateInformation (data.getData(), (int) data.getSize());
        return;
    }

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                            TRANS ("Error whilst loading"),
                                            TRANS ("Couldn't read from the specified file!"));
}
