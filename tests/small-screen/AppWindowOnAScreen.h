#pragma once

// The application's own window under openbox, measured as X and the window
// manager have it (the frame included), on a private X screen of a known size
// and, where a test asks for one, with a panel that reserves an edge of it.

#include "app/CantrelPlayerWindow.h"
#include "platform/DesktopWorkArea.h"
#include "platform/WindowBoundsOnTheServer.h"
#include "support/DesktopInput.h"
#include "support/EditorTestAccess.h"
#include "support/MessagePump.h"
#include "support/TemporaryAlsaHome.h"
#include "support/WindowOnTheXScreen.h"

#include <gtest/gtest.h>

// Rectangles in test failures as their place and size.
namespace juce
{
inline void PrintTo (const Rectangle<int>& r, std::ostream* os) { *os << r.toString(); }
} // namespace juce

namespace AppWindowTesting
{
using Access = CantrelEditorTestAccess;
namespace XScreen = WindowOnTheXScreen;

constexpr int trayGrowth = 1024 - 772;

// The window's audio device writes nowhere: ALSA's null device. (Its file
// device, which other tests use, aborts in its own check of its buffer when
// the machine is very busy.)
inline constexpr const char* nullDeviceAsoundrc = R"(
pcm.!default {
    type null
    hint.description "Cantrel Test Null Output|IOIDOutput"
}
)";

// A dock window along an edge of the screen that reserves it, as a panel
// does; it goes when this ends.
class DockPanel
{
public:
    DockPanel (const char* edge, int thickness)
    {
        started = process.start (juce::StringArray { CANTREL_DOCK_PANEL_TOOL, edge, juce::String (thickness) }, 0);
    }

    ~DockPanel()
    {
        if (started)
            process.kill();
    }

    bool isRunning() const { return started && process.isRunning(); }

private:
    mutable juce::ChildProcess process;
    bool started = false;
};

struct PanelOnTheScreen
{
    const char* edge;
    int thickness;
};

struct AppWindowOnAScreen : ::testing::Test
{
    // The screen, the work area the window manager must publish on it (its
    // margins and the panel taken off), and the panel, if any.
    AppWindowOnAScreen (juce::Rectangle<int> screenIn, juce::Rectangle<int> workAreaIn,
                        std::optional<PanelOnTheScreen> panelIn = std::nullopt)
        : screen (screenIn), workArea (workAreaIn), panelOnTheScreen (panelIn)
    {
    }

    const juce::Rectangle<int> screen;
    const juce::Rectangle<int> workArea;
    const std::optional<PanelOnTheScreen> panelOnTheScreen;
    juce::Rectangle<int> usableArea;
    TemporaryAlsaHome alsaHome { nullDeviceAsoundrc };
    juce::PropertySet settings;
    std::unique_ptr<DockPanel> panel;
    std::unique_ptr<CantrelPlayerWindow> window;

    void SetUp() override
    {
        ASSERT_TRUE (alsaHome.isValid());
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr);
        ASSERT_EQ (display->totalArea, screen) << "not the screen these tests are for";

        if (panelOnTheScreen.has_value())
        {
            panel = std::make_unique<DockPanel> (panelOnTheScreen->edge, panelOnTheScreen->thickness);
            ASSERT_TRUE (panel->isRunning()) << "the panel did not start";
        }

        // The window manager publishes the work area once it has taken in the
        // panel.
        ASSERT_TRUE (pumpUntil ([&] { return DesktopWorkArea::read() == workArea; }, 10000))
            << "the desktop's work area is " << DesktopWorkArea::read().value_or (juce::Rectangle<int>()).toString()
            << ", not " << workArea.toString();
        usableArea = workArea;
    }

    void TearDown() override
    {
        window.reset();
        pumpMessages (50);
        panel.reset();
    }

    // Opens the window as the application does, from fresh settings whose
    // saved state has the tray open or closed; answers once X shows it.
    void openWindow (bool trayOpen)
    {
        CantrelPlayerAudioProcessor saved;
        saved.tunerTrayOpen = trayOpen;
        juce::MemoryBlock state;
        saved.getStateInformation (state);
        settings.setValue ("filterState", state.toBase64Encoding());

        juce::Array<juce::StandalonePluginHolder::PluginInOuts> stereoOut;
        stereoOut.add ({ 0, 2 });
        window = std::make_unique<CantrelPlayerWindow> ("Cantrel Player", juce::Colours::black, &settings, stereoOut);
        window->setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return ! XScreen::bounds (*window).isEmpty(); }, 5000)) << "X never showed the window";
        pumpMessages (300);
    }

    CantrelPlayerAudioProcessorEditor& editor()
    {
        return dynamic_cast<CantrelPlayerAudioProcessorEditor&> (*window->getAudioProcessor()->getActiveEditor());
    }

    CantrelPlayerAudioProcessor& processor()
    {
        return dynamic_cast<CantrelPlayerAudioProcessor&> (*window->getAudioProcessor());
    }

    // Waits until X has the window as the condition wants it; answers the
    // window as X has it then.
    template <typename Condition>
    juce::Rectangle<int> settledOnX (Condition&& wanted, int timeoutMs = 5000)
    {
        juce::Rectangle<int> onX;
        pumpUntil ([&] { return wanted (onX = XScreen::bounds (*window)); }, timeoutMs);
        pumpMessages (200); // a window manager's late second thoughts show here
        return XScreen::bounds (*window);
    }

    // Clicks the tray's tab as a person would and waits for the editor to
    // reach the height of the tray's new state (the closed height when the
    // tray lies over the content). Openbox holds every click on a window
    // until it has taken the focus to it, so a late window manager makes
    // the click late too.
    void clickTheTab (bool opens, bool overContent = false, int timeoutMs = 5000)
    {
        // The click goes where the toolkit has the tab: first it has to
        // have the window where X has it.
        ASSERT_TRUE (pumpUntil ([&] { return windowBoundsOnTheServer (*window) == window->getScreenBounds(); }, 5000))
            << "the toolkit has the window at " << window->getScreenBounds().toString();
        auto& tab = Access::tunerTab (editor());
        ASSERT_TRUE (DesktopInput::clickAt (tab.getScreenBounds().getCentre()));
        const int height = opens && ! overContent ? 1024 : 772;
        ASSERT_TRUE (pumpUntil ([&] { return processor().tunerTrayOpen.load() == opens && editor().getHeight() == height; }, timeoutMs))
            << "tray " << (opens ? "opening" : "closing") << ": the editor stayed " << editor().getHeight()
            << " high, the tray " << (processor().tunerTrayOpen.load() ? "open" : "closed") << ", the window at "
            << window->getScreenBounds().toString() << ", on X " << XScreen::bounds (*window).toString();
        pumpMessages (150);
    }

    // Moves the window as a person would and waits until the toolkit has it.
    void moveTheWindow (juce::Point<int> topLeft)
    {
        ASSERT_TRUE (XScreen::moveFromOutside (*window, topLeft));
        ASSERT_TRUE (pumpUntil ([&] { return window->getPosition() == topLeft; }, 5000))
            << "the window is at " << window->getPosition().toString();
        pumpMessages (200);
    }

    static juce::Rectangle<int> trayBounds (bool open, bool overContent)
    {
        if (! open)
            return { 28, 724, 844, 0 };
        return overContent ? juce::Rectangle<int> (28, 312, 844, 404) : juce::Rectangle<int> (28, 724, 844, 244);
    }
};
} // namespace AppWindowTesting
