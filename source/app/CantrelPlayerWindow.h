#pragma once

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// The toolkit's standalone window with these of its paths mended:
// - The title bar's "Options" button takes no keyboard focus, by Tab or by a
//   click: the editor keeps the keys for its shortcuts, also once the menu or
//   a window it opened has closed (the focus returns to where it was).
// - When the window gets the keyboard focus back, the held modifier keys are
//   read afresh from the window system: the release of a modifier that went
//   to another window (Alt after Alt+Tab) would otherwise leave every key
//   read as modified.
// - A window taller than the screen opens with its title bar at the top of
//   the screen's usable area, where a person can grab it, not centred with
//   the bar above the screen.
// - Closing the window is the application's quit request, which saves the
//   state and dismisses open dialogs as cancelled. The toolkit's close button
//   ignores dialogs, and while one is modal the button gets no click at all.
// - "Load a saved state..." in the "Options" menu reads only a regular file
//   no larger than a state block can be. The toolkit's own loader reads
//   whatever is picked, so a FIFO would freeze the window and /dev/zero fill
//   the memory. The menu keeps the toolkit's items, texts and results.
class CantrelPlayerWindow final : public juce::StandaloneFilterWindow
{
public:
    CantrelPlayerWindow (const juce::String& title,
                         juce::Colour backgroundColour,
                         juce::PropertySet* settings,
                         const juce::Array<juce::StandalonePluginHolder::PluginInOuts>& channelConfiguration);
    ~CantrelPlayerWindow() override;

    void closeButtonPressed() override;

    // What the "Options" menu does with the chosen item (0: none chosen).
    void handleOptionsMenuResult (int result);

    // "Load a saved state...": the toolkit's chooser and texts, with a reader
    // that refuses what cannot be a state.
    void askUserToLoadState();

private:
    void buttonClicked (juce::Button*) override;
    void focusGained (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void keepTitleBarOnScreen();
    void keepOptionsButtonOutOfTheFocus();
    static void optionsMenuChosen (int result, CantrelPlayerWindow* window);
    void loadStateFrom (const juce::File& file);

    // Sees the clicks that a modal dialog keeps from the close button.
    class BlockedCloseClickWatcher final : public juce::MouseListener
    {
    public:
        explicit BlockedCloseClickWatcher (CantrelPlayerWindow& w) : window (w) {}
        void mouseDown (const juce::MouseEvent& event) override;

    private:
        CantrelPlayerWindow& window;
    };

    BlockedCloseClickWatcher blockedCloseClickWatcher { *this };
    std::unique_ptr<juce::FileChooser> stateFileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CantrelPlayerWindow)
};
