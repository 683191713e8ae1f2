#include "PluginEditor.h"
#include "EditorStyle.h"
#include "TunerTabButton.h"
#include "TunerView.h"

using namespace CantrelEditorStyle;

// The tuner tray below the normal content: its tab, the open/close animation
// and the placement of the tab, the tray and the tuner view.

void CantrelPlayerAudioProcessorEditor::tunerTabClicked() {}
void CantrelPlayerAudioProcessorEditor::tunerCloseRequested() {}
void CantrelPlayerAudioProcessorEditor::tunerReferenceChanged (float) {}
void CantrelPlayerAudioProcessorEditor::animateTunerTray() {}

// Minimal placement without animation: the tab sits on the bottom edge, the
// tray shows only at the full open height.
void CantrelPlayerAudioProcessorEditor::layoutTunerChrome()
{
    if (tunerTab == nullptr || tunerTray == nullptr || tunerView == nullptr)
        return;

    const int width = getWidth();
    const int height = getHeight();
    const int tabY = height - 48;
    tunerTab->setBounds ((width - 112) / 2, tabY, 112, 22);

    const int trayWidth = juce::jmax (width, 56) - 56;
    const int trayHeight = tabY - 732;

    if (trayHeight >= 17 && height >= closedHeight + 1)
    {
        tunerTray->setVisible (true);
        tunerTray->setBounds (28, 724, trayWidth, trayHeight);
        tunerView->setBounds (0, 0, trayWidth, 244);
        tunerTray->toFront (false);
    }
    else
    {
        tunerTray->setVisible (false);
        tunerTray->setBounds (28, 724, trayWidth, 0);
    }

    tunerTab->toFront (false);
}
