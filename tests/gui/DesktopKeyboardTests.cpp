// The application's window on a desktop (a window manager gives the windows
// their input focus), driven with real X input: the keyboard shortcuts reach
// the editor after start and after whatever a person does with the mouse, the
// Tab key, the window's "Options" menu or another program; the library-name
// window takes typing without a click; tooltips appear.

#include "app/CantrelPlayerWindow.h"
#include "support/DesktopInput.h"
#include "support/EditorTestAccess.h"
#include "support/EditorTestSupport.h"
#include "support/MessagePump.h"
#include "support/TemporaryAlsaHome.h"
#include "support/TestTones.h"

#include <gtest/gtest.h>

using Access = CantrelEditorTestAccess;
using namespace DesktopInput;

namespace
{
juce::Label* valueBoxOf (juce::Slider& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

// The first button with the given text anywhere inside a component, or null.
juce::Button* findButtonInside (juce::Component& parent, const juce::String& text)
{
    if (auto* button = findButton (parent, text))
        return button;
    for (auto* child : parent.getChildren())
        if (auto* button = findButtonInside (*child, text))
            return button;
    return nullptr;
}

// Another program's window on the same desktop: xmessage, a plain X client,
// at the screen's top-left corner, clear of the application's window.
class OtherProgramWindow
{
public:
    ~OtherProgramWindow()
    {
        if (process.isRunning())
            process.kill();
    }

    // xmessage comes with x11-utils, which the project's set-up installs.
    bool start() { return process.start (juce::StringArray { "xmessage", "-geometry", "+30+30", "Another program" }, 0); }
    bool isRunning() { return process.isRunning(); }

private:
    juce::ChildProcess process;
};

// The application's own window (the toolkit's standalone window with its
// "Options" button in the title bar, holding the processor and the editor),
// on a desktop with file-backed sound devices, as a musician meets it.
struct EditorOnDesktop : ::testing::Test
{
    TemporaryAlsaHome alsaHome;
    TestTones::ScratchFolder scratch;
    juce::PropertySet settings;
    std::unique_ptr<CantrelPlayerWindow> window;

    // The processor and editor that the window's plug-in holder made.
    CantrelPlayerAudioProcessor& processor() { return dynamic_cast<CantrelPlayerAudioProcessor&> (*window->getAudioProcessor()); }
    CantrelPlayerAudioProcessorEditor& editor()
    {
        return dynamic_cast<CantrelPlayerAudioProcessorEditor&> (*processor().getActiveEditor());
    }

    void showWindow()
    {
        ASSERT_TRUE (alsaHome.isValid());
        juce::Array<juce::StandalonePluginHolder::PluginInOuts> stereoOut;
        stereoOut.add ({ 0, 2 });
        window = std::make_unique<CantrelPlayerWindow> ("Cantrel Player", juce::Colours::black, &settings, stereoOut);
        // File-backed devices take sound far faster than real time: a song
        // would play to its end within a second. The keys are judged by the
        // transport's state, which needs no device.
        window->getPluginHolder()->stopPlaying();
        window->setVisible (true);
    }

    // Shows the window on a first start (no songs, so the controls are
    // disabled), waits for the window manager to give it the input focus, as
    // a person waits for the window to appear, and then has three songs
    // arrive, as adding them would: the controls come alive.
    void showWindowAndWaitForTheDesktop()
    {
        ASSERT_NO_FATAL_FAILURE (showWindow());
        ASSERT_TRUE (pumpUntil ([this] { return windowHasInputFocus (*window); }, 10000))
            << "the window manager never gave the new window the input focus";
        ASSERT_TRUE (pumpUntil ([this] { return ! Access::speedKnob (editor()).isEnabled(); }, 2000));
        ASSERT_NO_FATAL_FAILURE (addSongs());
        pumpMessages (200);
    }

    void addSongs()
    {
        std::vector<EditorTestSupport::SongSpec> songs;
        for (auto title : { "Alpha", "Bravo", "Charlie" })
        {
            auto file = scratch.file (juce::String (title) + ".wav");
            if (! file.existsAsFile())
                file = EditorTestSupport::writeSineWav (scratch.getFolder(), title, 30.0);
            songs.push_back ({ title, 30.0, file });
        }
        EditorTestSupport::setLibraries (processor(), { { "Default", songs } }, 0, 0);
        processor().selectSong (0);
        ASSERT_TRUE (pumpUntil ([this] { return Access::speedKnob (editor()).isEnabled(); }, 2000));
        ASSERT_TRUE (pumpUntil ([this]
        {
            const juce::ScopedLock sl (processor().audioLock);
            return processor().readerSource != nullptr;
        }, 5000)) << "the first song did not load";
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
        window.reset();
        pumpMessages (50);
    }

    // Presses L and checks that the loop switch turned over.
    ::testing::AssertionResult lKeyReachesTheEditor()
    {
        const bool before = processor().loopEnabled.load();
        if (! pressKeys ({ "l" }))
            return ::testing::AssertionFailure() << "xdotool failed";
        if (! pumpUntil ([&] { return processor().loopEnabled.load() != before; }, 2000))
            return ::testing::AssertionFailure() << "L did not turn the loop " << (before ? "off" : "on");
        return ::testing::AssertionSuccess();
    }

    // Presses Down (Up on the last song) and checks that the current song
    // moved in the list, and that no knob turned.
    ::testing::AssertionResult arrowKeyReachesTheEditor()
    {
        const int current = processor().currentSongIndex.load();
        if (current < 0)
            return ::testing::AssertionFailure() << "no current song";
        const bool down = current < 2;
        auto& e = editor();
        const double knobs[] = { Access::volumeKnob (e).getValue(), Access::speedKnob (e).getValue(),
                                 Access::pitchKnob (e).getValue() };
        if (! pressKeys ({ down ? "Down" : "Up" }))
            return ::testing::AssertionFailure() << "xdotool failed";
        const int target = current + (down ? 1 : -1);
        if (! pumpUntil ([&] { return processor().currentSongIndex.load() == target; }, 2000))
            return ::testing::AssertionFailure() << (down ? "Down" : "Up") << " did not move the current song";
        pumpMessages (100);
        const double after[] = { Access::volumeKnob (e).getValue(), Access::speedKnob (e).getValue(),
                                 Access::pitchKnob (e).getValue() };
        for (int i = 0; i < 3; ++i)
            if (after[i] != knobs[i])
                return ::testing::AssertionFailure() << "the arrow key turned knob " << i << " from " << knobs[i]
                                                     << " to " << after[i];
        return ::testing::AssertionSuccess();
    }

    // Presses Space and checks that playback started or paused.
    ::testing::AssertionResult spaceKeyReachesTheEditor()
    {
        const bool before = processor().isPlaying();
        if (! pressKeys ({ "space" }))
            return ::testing::AssertionFailure() << "xdotool failed";
        if (! pumpUntil ([&] { return processor().isPlaying() != before; }, 2000))
            return ::testing::AssertionFailure() << "Space did not " << (before ? "pause" : "start") << " playback";
        return ::testing::AssertionSuccess();
    }

    // Waits for a dialog window to show and to get the input focus.
    juce::AlertWindow* waitForDialog()
    {
        juce::AlertWindow* alert = nullptr;
        pumpUntil ([&] { return (alert = findShowingWindow<juce::AlertWindow>()) != nullptr && windowHasInputFocus (*alert); },
                   10000);
        if (alert != nullptr)
            waitUntilStill (*alert);
        return alert;
    }

    // A new window may still be moved into place (the window manager frames
    // it, the toolkit and the dialog settle its position): a click aimed at
    // one of its buttons waits until it has kept its place for a moment.
    static void waitUntilStill (juce::Component& window)
    {
        auto last = window.getScreenBounds();
        int stillTurns = 0;
        pumpUntil ([&]
        {
            const auto now = window.getScreenBounds();
            stillTurns = now == last ? stillTurns + 1 : 0;
            last = now;
            return stillTurns >= 8;
        }, 3000);
    }

    bool dialogGone()
    {
        return pumpUntil ([] { return findShowingWindow<juce::AlertWindow>() == nullptr; }, 5000)
               && pumpUntil ([this] { return windowHasInputFocus (*window); }, 5000);
    }

    juce::String activeLibraryName()
    {
        const juce::ScopedLock sl (processor().libraryLock);
        return processor().library.libraries[(size_t) processor().library.activeLibrary].name;
    }

    // The "Options" menu, opened with a click on its button in the title bar.
    juce::Component* openOptionsMenuWithTheMouse()
    {
        auto* options = findButton (*window, "Options");
        EXPECT_NE (options, nullptr) << "the window has no \"Options\" button";
        if (options == nullptr || ! clickAt (centreOf (*options)))
            return nullptr;

        juce::Component* menu = nullptr;
        pumpUntil ([&] { return (menu = juce::Component::getCurrentlyModalComponent()) != nullptr && menu->isShowing(); }, 5000);
        EXPECT_NE (menu, nullptr) << "the click on \"Options\" opened no menu";
        return menu;
    }

    // Picks an item of the "Options" menu with a click. The menu acts on a
    // release only after it saw the press, and not in its first 250 ms (a
    // person's click on an item comes later); a click it ignored is repeated.
    bool chooseFromTheOptionsMenu (const juce::String& itemText)
    {
        const juce::StringArray items { "Audio/MIDI Settings...", "", "Save current state...", "Load a saved state...", "",
                                        "Reset to default state" };
        auto* menu = openOptionsMenuWithTheMouse();
        const int index = items.indexOf (itemText);
        if (menu == nullptr || index < 0 || index >= menu->getNumChildComponents())
            return false;

        juce::Component::SafePointer<juce::Component> openMenu (menu);
        if (! moveTo (centreOf (*menu->getChildComponent (index))))
            return false;

        for (int attempt = 0; attempt < 10; ++attempt)
        {
            if (! xdotool ({ "mousedown", "1" }))
                return false;
            pumpUntil ([] { return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); }, 2000);
            if (! xdotool ({ "mouseup", "1" }))
                return false;
            if (pumpUntil ([&] { return openMenu == nullptr; }, 500))
                return true;
        }
        return false;
    }

    bool nothingModal()
    {
        return pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 5000);
    }

    // The audio settings window that the menu's first item opens, once it
    // has the input focus.
    juce::DialogWindow* waitForTheAudioSettings()
    {
        juce::DialogWindow* settingsWindow = nullptr;
        pumpUntil ([&]
        {
            return (settingsWindow = findShowingWindow<juce::DialogWindow>()) != nullptr && windowHasInputFocus (*settingsWindow);
        }, 10000);
        if (settingsWindow != nullptr)
            waitUntilStill (*settingsWindow);
        return settingsWindow;
    }

    bool audioSettingsGone()
    {
        return pumpUntil ([] { return findShowingWindow<juce::DialogWindow>() == nullptr; }, 5000)
               && nothingModal()
               && pumpUntil ([this] { return windowHasInputFocus (*window); }, 5000);
    }

    // Leaves the window for another program with Alt+Tab and comes back the
    // same way, the pointer resting where given: the window manager takes
    // the releases of Alt while another window has the focus.
    void leaveAndComeBackByAltTab (juce::Point<int> restingPointer)
    {
        OtherProgramWindow other;
        ASSERT_TRUE (other.start()) << "xmessage did not start";
        ASSERT_TRUE (pumpUntil ([this] { return ! windowHasInputFocus (*window); }, 10000))
            << "the other program's window never took the input focus";

        ASSERT_TRUE (moveTo (restingPointer));
        ASSERT_TRUE (pressKeys ({ "alt+Tab" }));
        ASSERT_TRUE (pumpUntil ([this] { return windowHasInputFocus (*window); }, 5000)) << "Alt+Tab did not come back";

        // Alt goes down here, Tab is the window manager's.
        ASSERT_TRUE (pressKeys ({ "alt+Tab" }));
        ASSERT_TRUE (pumpUntil ([this] { return ! windowHasInputFocus (*window); }, 5000)) << "Alt+Tab did not leave";
        ASSERT_TRUE (pressKeys ({ "alt+Tab" }));
        ASSERT_TRUE (pumpUntil ([this] { return windowHasInputFocus (*window); }, 5000)) << "Alt+Tab did not come back";
        pumpMessages (200);
    }

    // Brings the window back to the front with the input focus through the
    // window manager, as a taskbar does: no key or click reaches the toolkit.
    void activateWindowWithoutInput()
    {
        ASSERT_TRUE (xdotool ({ "windowactivate", windowId() }));
        ASSERT_TRUE (pumpUntil ([this] { return windowHasInputFocus (*window); }, 5000))
            << "the window manager did not give the window the input focus";
        pumpMessages (200);
    }

    juce::String windowId() const
    {
        return juce::String ((juce::pointer_sized_uint) window->getPeer()->getNativeHandle());
    }

    // Switches to the next virtual desktop and back with the given step,
    // checking that the window really went out of sight and came back with
    // the input focus. Switching needs a second desktop; openbox starts with
    // four unless told otherwise.
    void switchDesktopAwayAndBack (const std::function<bool()>& away, const std::function<bool()>& back)
    {
        if (xdotoolOutput ({ "get_num_desktops" }).getIntValue() < 2)
            ASSERT_TRUE (xdotool ({ "set_num_desktops", "2" }));
        ASSERT_TRUE (pumpUntil ([] { return xdotoolOutput ({ "get_num_desktops" }).getIntValue() >= 2; }, 5000))
            << "the desktop has no second virtual desktop";

        const auto home = xdotoolOutput ({ "get_desktop" });
        ASSERT_TRUE (away());
        ASSERT_TRUE (pumpUntil ([&] { return xdotoolOutput ({ "get_desktop" }) != home && ! windowHasInputFocus (*window); }, 5000))
            << "the switch away did not happen";
        pumpMessages (300);
        ASSERT_TRUE (back());
        ASSERT_TRUE (pumpUntil ([&] { return xdotoolOutput ({ "get_desktop" }) == home && windowHasInputFocus (*window); }, 5000))
            << "the switch back did not give the window the input focus";
        pumpMessages (200);
    }

    // What an xdotool query prints, trimmed (empty when it failed).
    static juce::String xdotoolOutput (const juce::StringArray& arguments)
    {
        juce::ChildProcess process;
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);
        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return {};
        const auto output = process.readAllProcessOutput().trim();
        return process.waitForProcessToFinish (5000) && process.getExitCode() == 0 ? output : juce::String();
    }

    // Holds a key down for the given time, as a person holding it: the
    // window system repeats its press. `watch` is called on every turn of the
    // message loop meanwhile and for a moment after the release.
    bool holdKey (const char* key, int milliseconds, const std::function<void()>& watch)
    {
        if (! xdotool ({ "keydown", key }))
            return false;
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < until)
        {
            watch();
            pumpMessages (5);
        }
        const bool released = xdotool ({ "keyup", key });
        pumpUntil ([&] { watch(); return false; }, 300);
        return released;
    }

    // Where the window manager draws the close button of a window's frame:
    // at the right end of its title bar. The frame's size is known once the
    // window manager has framed the window.
    std::optional<juce::Point<int>> windowManagersCloseButton (juce::Component& w)
    {
        pumpUntil ([&w] { return w.getPeer() != nullptr && (bool) w.getPeer()->getFrameSizeIfPresent(); }, 5000);
        const auto frame = w.getPeer() != nullptr ? w.getPeer()->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
        if (! frame || frame->getTop() <= 0)
            return std::nullopt;

        const auto bounds = w.getScreenBounds();
        return juce::Point<int> { bounds.getRight() + frame->getRight() - frame->getTop() / 2, bounds.getY() - frame->getTop() / 2 };
    }

    // A point of the editor's background, between the knobs and the tuning panel.
    juce::Point<int> editorBackground() { return editor().getScreenPosition() + juce::Point<int> (450, 560); }

    // A point of the bare desktop, below the window.
    juce::Point<int> bareDesktop()
    {
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        return { screen.getX() + 10, screen.getBottom() - 10 };
    }
};
} // namespace

TEST_F (EditorOnDesktop, TheKeysWorkAfterStartBeforeAnyClick)
{
    showWindowAndWaitForTheDesktop();
    EXPECT_TRUE (editor().hasKeyboardFocus (false));
    EXPECT_TRUE (lKeyReachesTheEditor());
    EXPECT_TRUE (arrowKeyReachesTheEditor());
}

// "Do this, then press a key": each case runs on a fresh window.
struct FirstAction
{
    const char* name;
    std::function<void (EditorOnDesktop&)> act;
};

void PrintTo (const FirstAction& action, std::ostream* os) { *os << action.name; }

// Types 90 into the speed knob's value box, as a person does (double click,
// select all, type), and closes the box with the given key.
void typeSpeedIntoItsValueBoxAndCloseWith (EditorOnDesktop& t, const char* closingKey)
{
    auto& knob = Access::speedKnob (t.editor());
    ASSERT_TRUE (doubleClickAt (centreOf (*valueBoxOf (knob))));
    ASSERT_TRUE (pressKeys ({ "ctrl+a" }));
    ASSERT_TRUE (typeText ("90"));
    ASSERT_TRUE (pressKeys ({ closingKey }));
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (knob.getValue() - 90.0) < 0.01; }, 2000))
        << "the typed speed was not applied: " << knob.getValue();
}

struct KeysAfterAnAction : EditorOnDesktop, ::testing::WithParamInterface<FirstAction>
{
};

TEST_P (KeysAfterAnAction, TheShortcutsStillReachTheEditor)
{
    showWindowAndWaitForTheDesktop();
    ASSERT_NO_FATAL_FAILURE (GetParam().act (*this));
    EXPECT_TRUE (lKeyReachesTheEditor()) << GetParam().name;
    EXPECT_TRUE (arrowKeyReachesTheEditor()) << GetParam().name;
    EXPECT_TRUE (spaceKeyReachesTheEditor()) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P (
    OnADesktop, KeysAfterAnAction,
    ::testing::Values (
        FirstAction { "knob drag", [] (EditorOnDesktop& t)
        {
            auto& knob = Access::speedKnob (t.editor());
            const double before = knob.getValue();
            const auto centre = knob.getScreenBounds().getCentre().translated (0, -20);
            ASSERT_TRUE (dragFromTo (centre, centre.translated (0, -30)));
            EXPECT_GT (knob.getValue(), before) << "the drag did not turn the knob";
        } },
        FirstAction { "knob click", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (clickAt (centreOf (Access::pitchKnob (t.editor())).translated (0, -20)));
        } },
        FirstAction { "value box clicked once", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (clickAt (centreOf (*valueBoxOf (Access::volumeKnob (t.editor())))));
        } },
        FirstAction { "value box typed and closed by Return", [] (EditorOnDesktop& t)
        {
            typeSpeedIntoItsValueBoxAndCloseWith (t, "Return");
        } },
        FirstAction { "value box typed and closed by Escape", [] (EditorOnDesktop& t)
        {
            auto& knob = Access::pitchKnob (t.editor());
            ASSERT_TRUE (doubleClickAt (centreOf (*valueBoxOf (knob))));
            ASSERT_TRUE (pressKeys ({ "ctrl+a" }));
            ASSERT_TRUE (typeText ("5"));
            ASSERT_TRUE (pressKeys ({ "Escape" }));
            pumpMessages (100);
            EXPECT_EQ (knob.getValue(), 0.0) << "Escape applied the typed pitch";
        } },
        FirstAction { "value box typed and closed by a click elsewhere", [] (EditorOnDesktop& t)
        {
            auto& knob = Access::speedKnob (t.editor());
            ASSERT_TRUE (doubleClickAt (centreOf (*valueBoxOf (knob))));
            ASSERT_TRUE (pressKeys ({ "ctrl+a" }));
            ASSERT_TRUE (typeText ("80"));
            // The editor's background between the knobs and the tuning panel.
            ASSERT_TRUE (clickAt (t.editor().getScreenPosition() + juce::Point<int> (450, 560)));
            EXPECT_TRUE (pumpUntil ([&] { return std::abs (knob.getValue() - 80.0) < 0.01; }, 2000))
                << "the typed speed was not applied: " << knob.getValue();
        } },
        FirstAction { "position slider drag", [] (EditorOnDesktop& t)
        {
            const auto bounds = Access::positionSlider (t.editor()).getScreenBounds();
            ASSERT_TRUE (dragFromTo (bounds.getCentre(), bounds.getCentre().translated (bounds.getWidth() / 4, 0)));
        } },
        FirstAction { "song list click", [] (EditorOnDesktop& t)
        {
            auto& list = Access::songList (t.editor());
            ASSERT_TRUE (clickAt (list.getScreenPosition() + juce::Point<int> (list.getWidth() / 2, 24 + 12)));
            EXPECT_TRUE (pumpUntil ([&] { return t.processor().currentSongIndex.load() == 1; }, 2000))
                << "the click did not select the second song";
        } },
        FirstAction { "play button click", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (clickAt (centreOf (Access::playButton (t.editor()))));
        } },
        FirstAction { "tuner tray opened and closed with the tab", [] (EditorOnDesktop& t)
        {
            auto& tab = Access::tunerTab (t.editor());
            ASSERT_TRUE (clickAt (centreOf (tab)));
            ASSERT_TRUE (pumpUntil ([&] { return t.editor().getHeight() == 1024; }, 5000)) << "the tray did not open";
            EXPECT_TRUE (t.lKeyReachesTheEditor()) << "with the tray open";
            ASSERT_TRUE (clickAt (centreOf (tab)));
            ASSERT_TRUE (pumpUntil ([&] { return t.editor().getHeight() == 772; }, 5000)) << "the tray did not close";
        } },
        FirstAction { "tuner tray closed with its Close button", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (clickAt (centreOf (Access::tunerTab (t.editor()))));
            ASSERT_TRUE (pumpUntil ([&] { return t.editor().getHeight() == 1024; }, 5000)) << "the tray did not open";
            auto* close = findButton (Access::tunerView (t.editor()), "Close");
            ASSERT_NE (close, nullptr);
            ASSERT_TRUE (clickAt (centreOf (*close)));
            ASSERT_TRUE (pumpUntil ([&] { return t.editor().getHeight() == 772; }, 5000)) << "the tray did not close";
        } },
        FirstAction { "delete dialog cancelled with its button", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (clickAt (centreOf (Access::deleteLibraryButton (t.editor()))));
            auto* dialog = t.waitForDialog();
            ASSERT_NE (dialog, nullptr) << "no dialog came up";
            auto* cancel = findButton (*dialog, "Cancel");
            ASSERT_NE (cancel, nullptr);
            ASSERT_TRUE (clickAt (centreOf (*cancel)));
            ASSERT_TRUE (t.dialogGone()) << "the dialog did not close";
        } },
        FirstAction { "library-name window closed with Escape", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (clickAt (centreOf (Access::libraryBox (t.editor())).translated (-20, 0)));
            ASSERT_NE (t.waitForDialog(), nullptr) << "no name window came up";
            ASSERT_TRUE (pressKeys ({ "Escape" }));
            ASSERT_TRUE (t.dialogGone()) << "Escape did not close the name window";
            EXPECT_EQ (t.activeLibraryName(), "Default");
        } },
        FirstAction { "Tab", [] (EditorOnDesktop&)
        {
            ASSERT_TRUE (pressKeys ({ "Tab" }));
        } },
        FirstAction { "Shift+Tab", [] (EditorOnDesktop&)
        {
            ASSERT_TRUE (pressKeys ({ "shift+Tab" }));
        } },
        FirstAction { "value box typed and closed by Tab", [] (EditorOnDesktop& t)
        {
            typeSpeedIntoItsValueBoxAndCloseWith (t, "Tab");
        } },
        FirstAction { "Options menu closed by Escape", [] (EditorOnDesktop& t)
        {
            ASSERT_NE (t.openOptionsMenuWithTheMouse(), nullptr);
            ASSERT_TRUE (pressKeys ({ "Escape" }));
            ASSERT_TRUE (t.nothingModal()) << "Escape did not close the menu";
        } },
        FirstAction { "Options menu closed by a click on the editor", [] (EditorOnDesktop& t)
        {
            ASSERT_NE (t.openOptionsMenuWithTheMouse(), nullptr);
            ASSERT_TRUE (clickAt (t.editorBackground()));
            ASSERT_TRUE (t.nothingModal()) << "the click did not close the menu";
        } },
        FirstAction { "Options menu closed by a click on the title bar", [] (EditorOnDesktop& t)
        {
            ASSERT_NE (t.openOptionsMenuWithTheMouse(), nullptr);
            const auto titleBar = t.window->getScreenPosition() + juce::Point<int> (t.window->getWidth() / 2, t.window->getTitleBarHeight() / 2);
            ASSERT_TRUE (clickAt (titleBar));
            ASSERT_TRUE (t.nothingModal()) << "the click did not close the menu";
            ASSERT_TRUE (pumpUntil ([&t] { return windowHasInputFocus (*t.window); }, 5000)) << "the window lost the input focus";
        } },
        FirstAction { "Options menu: audio settings chosen, closed by Escape", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (t.chooseFromTheOptionsMenu ("Audio/MIDI Settings..."));
            ASSERT_NE (t.waitForTheAudioSettings(), nullptr) << "the choice opened no audio settings window";
            ASSERT_TRUE (pressKeys ({ "Escape" }));
            ASSERT_TRUE (t.audioSettingsGone()) << "Escape did not close the audio settings";
        } },
        FirstAction { "Options menu: audio settings chosen, closed by the window's close button", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (t.chooseFromTheOptionsMenu ("Audio/MIDI Settings..."));
            auto* settingsWindow = t.waitForTheAudioSettings();
            ASSERT_NE (settingsWindow, nullptr) << "the choice opened no audio settings window";
            const auto closeButton = t.windowManagersCloseButton (*settingsWindow);
            ASSERT_TRUE (closeButton.has_value()) << "the window manager did not frame the audio settings";
            ASSERT_TRUE (clickAt (*closeButton));
            ASSERT_TRUE (t.audioSettingsGone()) << "the close button did not close the audio settings";
        } },
        FirstAction { "Options menu: save chosen, its file chooser cancelled", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (t.chooseFromTheOptionsMenu ("Save current state..."));
            juce::FileChooserDialogBox* chooser = nullptr;
            ASSERT_TRUE (pumpUntil ([&]
            {
                return (chooser = findShowingWindow<juce::FileChooserDialogBox>()) != nullptr && windowHasInputFocus (*chooser);
            }, 10000)) << "the choice opened no file chooser";
            t.waitUntilStill (*chooser);
            auto* cancel = findButtonInside (*chooser, "Cancel");
            ASSERT_NE (cancel, nullptr);
            ASSERT_TRUE (clickAt (centreOf (*cancel)));
            ASSERT_TRUE (pumpUntil ([] { return findShowingWindow<juce::FileChooserDialogBox>() == nullptr; }, 5000));
            ASSERT_TRUE (t.nothingModal());
            ASSERT_TRUE (pumpUntil ([&t] { return windowHasInputFocus (*t.window); }, 5000));
        } },
        FirstAction { "away to another program by Alt+Tab and back, pointer on the desktop", [] (EditorOnDesktop& t)
        {
            t.leaveAndComeBackByAltTab (t.bareDesktop());
        } },
        FirstAction { "away to another program by Alt+Tab and back, pointer on the editor", [] (EditorOnDesktop& t)
        {
            t.leaveAndComeBackByAltTab (t.editorBackground());
        } },
        // The window manager's keys below take the keyboard while they run:
        // the releases of Alt and Ctrl go to the window manager, and the input
        // focus may never leave the window.
        FirstAction { "Alt held while Tab cycles through the windows back to the player", [] (EditorOnDesktop& t)
        {
            OtherProgramWindow other;
            ASSERT_TRUE (other.start()) << "xmessage did not start";
            ASSERT_TRUE (pumpUntil ([&t] { return ! windowHasInputFocus (*t.window); }, 10000))
                << "the other program's window never took the input focus";
            ASSERT_NO_FATAL_FAILURE (t.activateWindowWithoutInput());

            ASSERT_TRUE (xdotool ({ "keydown", "alt" }));
            ASSERT_TRUE (pressKeys ({ "Tab", "Tab" }));
            ASSERT_TRUE (xdotool ({ "keyup", "alt" }));
            pumpMessages (300);
            ASSERT_TRUE (pumpUntil ([&t] { return windowHasInputFocus (*t.window); }, 5000)) << "the cycle did not end on the player";
        } },
        FirstAction { "Alt+Tab with the player alone", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (pressKeys ({ "alt+Tab" }));
            pumpMessages (300);
            ASSERT_TRUE (pumpUntil ([&t] { return windowHasInputFocus (*t.window); }, 5000));
        } },
        FirstAction { "Alt+F4 closing another program's window", [] (EditorOnDesktop& t)
        {
            OtherProgramWindow other;
            ASSERT_TRUE (other.start()) << "xmessage did not start";
            ASSERT_TRUE (pumpUntil ([&t] { return ! windowHasInputFocus (*t.window); }, 10000))
                << "the other program's window never took the input focus";
            ASSERT_TRUE (pressKeys ({ "alt+F4" }));
            ASSERT_TRUE (pumpUntil ([&] { return ! other.isRunning(); }, 5000)) << "Alt+F4 did not close the other window";
            ASSERT_TRUE (pumpUntil ([&t] { return windowHasInputFocus (*t.window); }, 5000)) << "the focus did not come back";
        } },
        FirstAction { "desktop switch away and back with Ctrl+Alt+arrows", [] (EditorOnDesktop& t)
        {
            t.switchDesktopAwayAndBack ([] { return pressKeys ({ "ctrl+alt+Right" }); },
                                        [] { return pressKeys ({ "ctrl+alt+Left" }); });
        } },
        FirstAction { "desktop switch away and back with the mouse wheel on the desktop", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (moveTo (t.bareDesktop()));
            t.switchDesktopAwayAndBack ([] { return xdotool ({ "click", "5" }); },
                                        [] { return xdotool ({ "click", "4" }); });
        } }));

// After Alt+Tab away and back, plain keys are shortcuts again, and keys
// pressed while Alt or Ctrl is really held are still not. (Alt+Space is the
// window manager's own key here: it opens the window menu and never reaches
// the window.)
TEST_F (EditorOnDesktop, AfterAltTabKeysWithAltReallyHeldAreStillIgnored)
{
    showWindowAndWaitForTheDesktop();
    ASSERT_NO_FATAL_FAILURE (leaveAndComeBackByAltTab (bareDesktop()));
    ASSERT_TRUE (spaceKeyReachesTheEditor());

    ASSERT_TRUE (xdotool ({ "keydown", "alt" }));
    ASSERT_TRUE (pressKeys ({ "l", "Down", "Right" }));
    ASSERT_TRUE (xdotool ({ "keyup", "alt" }));
    ASSERT_TRUE (xdotool ({ "keydown", "ctrl" }));
    ASSERT_TRUE (pressKeys ({ "l", "Down", "Right" }));
    ASSERT_TRUE (xdotool ({ "keyup", "ctrl" }));

    // E comes after the keys above: once it has set the loop end they were
    // all judged. Its end lies 0.1 s after the start unless Right had moved
    // the position on (no device renders, so playing does not).
    ASSERT_TRUE (pressKeys ({ "e" }));
    ASSERT_TRUE (pumpUntil ([this] { return processor().loopEndSeconds.load() > 0.0; }, 2000)) << "E did not set the loop end";
    EXPECT_NEAR (processor().loopEndSeconds.load(), 0.1, 1.0e-9) << "Alt+Right or Ctrl+Right moved the position";
    EXPECT_FALSE (processor().loopEnabled.load()) << "Alt+L or Ctrl+L turned the loop on";
    EXPECT_EQ (processor().currentSongIndex.load(), 0) << "Alt+Down or Ctrl+Down moved the song";
    EXPECT_TRUE (processor().isPlaying());

    EXPECT_TRUE (spaceKeyReachesTheEditor()) << "Space after Alt was released";
}

// A held key repeats its press. Right keeps moving through the song while
// held; Space and L, which turn something on or off, act once per press.
TEST_F (EditorOnDesktop, AHeldKeyTogglesOnceWhileArrowsKeepRepeating)
{
    showWindowAndWaitForTheDesktop();

    // First, that this desktop repeats a held key at all.
    const double start = processor().getPositionSeconds();
    ASSERT_TRUE (holdKey ("Right", 1000, [] {}));
    EXPECT_GE (processor().getPositionSeconds(), start + 19.0) << "Right held for 1 s moved only once (or not at all)";

    int playChanges = 0;
    bool playing = processor().isPlaying();
    ASSERT_TRUE (holdKey ("space", 2000, [&]
    {
        if (processor().isPlaying() != playing)
        {
            playing = ! playing;
            ++playChanges;
        }
    }));
    EXPECT_EQ (playChanges, 1) << "Space held for 2 s toggled Play/Pause more than once";
    EXPECT_TRUE (processor().isPlaying());

    int loopChanges = 0;
    bool looping = processor().loopEnabled.load();
    ASSERT_TRUE (holdKey ("l", 1500, [&]
    {
        if (processor().loopEnabled.load() != looping)
        {
            looping = ! looping;
            ++loopChanges;
        }
    }));
    EXPECT_EQ (loopChanges, 1) << "L held for 1.5 s turned the loop on and off more than once";
    EXPECT_TRUE (processor().loopEnabled.load());

    // A second press after the release acts again.
    EXPECT_TRUE (spaceKeyReachesTheEditor());
    EXPECT_FALSE (processor().isPlaying());
    EXPECT_TRUE (lKeyReachesTheEditor());
    EXPECT_FALSE (processor().loopEnabled.load());
}

TEST_F (EditorOnDesktop, TheLibraryNameWindowTakesTypingWithoutAClick)
{
    showWindowAndWaitForTheDesktop();

    // Renaming: the old name is selected, so typing replaces it.
    ASSERT_TRUE (clickAt (centreOf (Access::libraryBox (editor())).translated (-20, 0)));
    auto* renameWindow = waitForDialog();
    ASSERT_NE (renameWindow, nullptr) << "a click on the name opened no name window";
    ASSERT_TRUE (typeText ("Etudes"));
    EXPECT_EQ (renameWindow->getTextEditorContents ("name"), "Etudes");
    ASSERT_TRUE (pressKeys ({ "Return" }));
    ASSERT_TRUE (dialogGone()) << "Return did not close the name window (or a warning came up)";
    EXPECT_EQ (activeLibraryName(), "Etudes");

    // The editor has the keys again once the window has gone.
    EXPECT_TRUE (lKeyReachesTheEditor());

    // "+": a new library named by typing at once.
    ASSERT_TRUE (clickAt (centreOf (Access::newLibraryButton (editor()))));
    auto* newWindow = waitForDialog();
    ASSERT_NE (newWindow, nullptr) << "\"+\" opened no name window";
    ASSERT_TRUE (typeText ("Scales"));
    EXPECT_EQ (newWindow->getTextEditorContents ("name"), "Scales");
    ASSERT_TRUE (pressKeys ({ "Return" }));
    ASSERT_TRUE (dialogGone()) << "Return did not close the name window (or a warning came up)";
    EXPECT_EQ (activeLibraryName(), "Scales");
    const juce::ScopedLock sl (processor().libraryLock);
    EXPECT_EQ (processor().library.libraries.size(), 2u);
}

TEST_F (EditorOnDesktop, HoveringOverPlusShowsItsTooltip)
{
    showWindowAndWaitForTheDesktop();
    auto& plus = Access::newLibraryButton (editor());
    // Off the button's centre: the toolkit shows no tip at the very point of
    // the last click, and an earlier test in this program may have clicked
    // "+" there.
    const auto pointer = centreOf (plus).translated (3, 2);
    ASSERT_TRUE (moveTo (pointer.translated (-4, 0)));
    ASSERT_TRUE (moveTo (pointer));

    juce::TooltipWindow* tip = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (tip = findShowingWindow<juce::TooltipWindow>()) != nullptr; }, 5000))
        << "no tooltip appeared over \"+\"";

    // Where and how large the toolkit lays out the text "New library" at the
    // pointer: a different text would give a window of another width.
    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (pointer)->userArea;
    const auto expected = tip->getLookAndFeel().getTooltipBounds ("New library", pointer, screen);
    EXPECT_EQ (tip->getScreenBounds(), expected);
    EXPECT_EQ (plus.getTooltip(), "New library");
}
