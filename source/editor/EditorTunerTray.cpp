#include "PluginEditor.h"
#include "EditorStyle.h"
#include "TunerTabButton.h"
#include "TunerTrayGeometry.h"
#include "TunerView.h"
#include "engine/StandaloneTunerInput.h"

using namespace CantrelEditorStyle;

// The tuner tray below the normal content: its tab, the open/close animation
// and the placement of the tab, the tray and the tuner view.

namespace
{
constexpr int animationInterval = 16;
constexpr int idleInterval = 50;
} // namespace

void CantrelPlayerAudioProcessorEditor::tunerTabClicked()
{
    const bool open = ! audioProcessor.tunerTrayOpen.load();
    audioProcessor.tunerTrayOpen = open;
    prepareCantrelPlayerStandaloneInput (open);
    startTimer (animationInterval);
    animateTunerTray();

    // A text field being typed into keeps its focus; otherwise the editor
    // takes it back so the shortcuts keep working after the click.
    if (! focusIsInTextEditor())
        grabKeyboardFocus();
}

void CantrelPlayerAudioProcessorEditor::tunerCloseRequested()
{
    audioProcessor.tunerTrayOpen = false;
    prepareCantrelPlayerStandaloneInput (false);
    startTimer (animationInterval);
    animateTunerTray();
    grabKeyboardFocus();
}

void CantrelPlayerAudioProcessorEditor::tunerReferenceChanged (float hz)
{
    audioProcessor.tunerReferenceA = TunerTrayGeometry::clampReferenceA (hz);
}

void CantrelPlayerAudioProcessorEditor::animateTunerTray()
{
    if (tunerTab == nullptr || tunerTray == nullptr)
        return;

    // Until the window system has carried out the tray's move of the window,
    // the toolkit may still believe the window at its old place, and a size
    // step now would ask for that place again; the timer comes back.
    if (trayWindowMoveUnderway())
        return;

    // Likewise a size step waits for the one before it to land. A late
    // window manager's answer to an old step sets the window back to that
    // size; were a step taken on each such answer, every answer would bring
    // a new request and the window manager would never catch up.
    if (traySizeStepUnderway())
        return;

    const bool open = audioProcessor.tunerTrayOpen.load();
    const int target = open ? openHeight : closedHeight;

    // A window grown for the tray would run off the screen and take the
    // tuner's readouts with it. When the screen is tall enough, a window about
    // to grow moves up first, once an opening. Otherwise the tray is laid over
    // the content in the window's closed height: on a screen too low for the
    // grown window, and for a window that is below the screen again after the
    // move or after it had grown (the window manager or the person put it
    // there, and the editor does not fight over the place).
    if (! open)
    {
        trayOverlayForScreen = false;
        windowRaisedForTray = false;
    }
    else if (! trayOverlayInUse() && ! openWindowFitsScreen())
    {
        const bool mayRaise = ! windowRaisedForTray && getHeight() < openHeight;
        if (! mayRaise || ! raiseWindowForTray())
            trayOverlayForScreen = true;
    }

    if (trayOverlayForScreen && ! trayOverlayFallback && getHeight() != closedHeight)
    {
        setTrayHeight (closedHeight);

        // A host that keeps the taller size has refused a size: the overlay
        // stays for good, as it would for a refused growth.
        if (getHeight() != closedHeight)
            trayOverlayFallback = true;
    }

    if (! trayOverlayInUse() && getHeight() != target)
    {
        const int before = getHeight();
        setTrayHeight (TunerTrayGeometry::nextHeight (before, target));

        // A host that keeps the old size refuses the tray room for good: from
        // now on the tray is laid over the content instead.
        if (getHeight() == before)
            trayOverlayFallback = true;
        else if (getHeight() != target)
            return; // the next timer tick takes the next step
    }

    layoutTunerChrome();

    if (! trayOverlayInUse() && getHeight() != target)
        return;

    if (! open)
        returnWindowRaisedForTray();

    startTimer (idleInterval);
}

void CantrelPlayerAudioProcessorEditor::layoutTunerChrome()
{
    if (tunerTab == nullptr || tunerTray == nullptr || tunerView == nullptr)
        return;

    const bool open = audioProcessor.tunerTrayOpen.load();
    const auto layout = TunerTrayGeometry::chromeLayout (getWidth(), getHeight(), open, trayOverlayInUse());

    tunerTab->setBounds (layout.tab);

    if (layout.trayVisible)
    {
        tunerTray->setVisible (true);
        tunerTray->setBounds (layout.tray);
        if (layout.view.has_value())
            tunerView->setBounds (*layout.view);
        tunerTray->toFront (false);
    }
    else
    {
        tunerTray->setVisible (false);
        tunerTray->setBounds (layout.tray);
    }

    tunerTab->toFront (false);

    // The analyser follows the tray; closing clears its readings so that the
    // view shows no stale note when the tray opens again.
    auto& analyser = audioProcessor.pitchAnalyser;
    if (analyser.enabled.load (std::memory_order_acquire) != open)
    {
        analyser.enabled.store (open, std::memory_order_release);

        if (! open)
        {
            analyser.pitchHz = 0.0f;
            analyser.confidence = 0.0f;
            analyser.inputLevel = 0.0f;
        }
    }
}
