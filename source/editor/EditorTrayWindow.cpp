#include "PluginEditor.h"
#include "EditorStyle.h"
#include "TunerTrayGeometry.h"
#include "platform/DesktopWorkArea.h"
#include "platform/WindowBoundsOnTheServer.h"

using namespace CantrelEditorStyle;

// The window around the tuner tray: the editor's height as the tray sets it,
// room in the desktop's work area for the grown window, the move up that
// makes room and the way back, and a window held larger than the editor.

void CantrelPlayerAudioProcessorEditor::setTrayHeight (int height)
{
    keepHostFromStretchingBeyond (height);
    setBounds (getX(), getY(), editorWidth, height);
    traySizeStepAskedAtMs = juce::Time::getMillisecondCounter();
}

bool CantrelPlayerAudioProcessorEditor::traySizeStepUnderway()
{
    if (! traySizeStepAskedAtMs.has_value())
        return false;

    // Landed once the window system has the window at the size the toolkit
    // gives it (the toolkit takes up whatever size the window manager chose).
    auto* window = getTopLevelComponent();
    const auto onTheServer = windowBoundsOnTheServer (*window);
    const bool landed = ! onTheServer.has_value() || onTheServer->getHeight() == window->getScreenBounds().getHeight();

    if (landed || juce::Time::getMillisecondCounter() - *traySizeStepAskedAtMs > TrayWindowMove::patienceMs)
    {
        traySizeStepAskedAtMs.reset();
        return false;
    }

    return true;
}

void CantrelPlayerAudioProcessorEditor::keepHostFromStretchingBeyond (int height)
{
    // The host may give the editor less room than the tray asks for (the
    // animation then grows it again from there), but never stretch it: in a
    // window held larger than the editor, as a maximised one is, the editor
    // keeps the tray's own height instead of growing to the window's.
    if (auto* limits = getConstrainer())
        limits->setSizeLimits (editorWidth, closedHeight, editorWidth, juce::jmax (closedHeight, height));
}

int CantrelPlayerAudioProcessorEditor::heightTheWindowGives() const
{
    // Normally the window is just as tall as the editor; a maximised one has
    // room below it.
    auto* window = dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent());
    if (window == nullptr)
        return getHeight();

    const auto content = window->getContentComponentBorder().subtractedFrom (window->getScreenBounds());
    return juce::jmax (getHeight(), content.getBottom() - getScreenY());
}

std::optional<CantrelPlayerAudioProcessorEditor::WindowOnScreen> CantrelPlayerAudioProcessorEditor::windowOnScreen() const
{
    auto* window = getTopLevelComponent();
    auto* peer = window->getPeer();

    // Not on a screen yet: nothing to measure against.
    if (peer == nullptr)
        return std::nullopt;

    // The window manager's frame, when it has told us, counts as window.
    auto windowBounds = window->getScreenBounds();
    if (const auto frame = peer->getFrameSizeIfPresent())
        windowBounds = frame->addedTo (windowBounds);

    // The panels and the window manager's margins are no room for it.
    const auto usableArea = DesktopWorkArea::usableAreaFor (windowBounds);
    if (! usableArea.has_value())
        return std::nullopt;

    return WindowOnScreen { window, windowBounds, *usableArea };
}

bool CantrelPlayerAudioProcessorEditor::openWindowFitsScreen() const
{
    const auto placed = windowOnScreen();
    return ! placed.has_value()
        || TunerTrayGeometry::grownWindowFits (placed->bounds, openHeight - heightTheWindowGives(), placed->usableArea);
}

bool CantrelPlayerAudioProcessorEditor::raiseWindowForTray()
{
    const auto placed = windowOnScreen();
    if (! placed.has_value())
        return true;

    const auto top = TunerTrayGeometry::topForGrownWindow (placed->bounds, openHeight - heightTheWindowGives(),
                                                           placed->usableArea);
    if (! top.has_value())
        return false;

    windowRaisedForTray = true;
    const auto before = placed->window->getPosition();
    const auto after = before.translated (0, *top - placed->bounds.getY());

    if (after != before)
    {
        placeBeforeTrayRaise = before;
        placeAfterTrayRaise = after;
        moveWindowForTray (*placed->window, before, after);
    }

    return true;
}

void CantrelPlayerAudioProcessorEditor::returnWindowRaisedForTray()
{
    if (! placeBeforeTrayRaise.has_value())
        return;

    // A window moved while the tray was open stays where it was put. The
    // window system knows of such a move before the toolkit hears of it.
    auto* window = getTopLevelComponent();
    const auto onTheServer = windowBoundsOnTheServer (*window);
    const auto place = onTheServer.has_value() ? onTheServer->getPosition() : window->getPosition();

    if (place == placeAfterTrayRaise)
        moveWindowForTray (*window, placeAfterTrayRaise, *placeBeforeTrayRaise);

    placeBeforeTrayRaise.reset();
}

void CantrelPlayerAudioProcessorEditor::moveWindowForTray (juce::Component& window, juce::Point<int> from,
                                                          juce::Point<int> to)
{
    trayWindowMove.ask (from, to, juce::Time::getMillisecondCounter());
    window.setTopLeftPosition (to);
}

bool CantrelPlayerAudioProcessorEditor::trayWindowMoveUnderway()
{
    if (! trayWindowMove.isAsked())
        return false;

    auto* window = getTopLevelComponent();
    const auto onTheServer = windowBoundsOnTheServer (*window);
    return trayWindowMove.isUnderway (window->getPosition(),
                                      onTheServer.has_value() ? std::optional (onTheServer->getPosition()) : std::nullopt,
                                      juce::Time::getMillisecondCounter());
}

void CantrelPlayerAudioProcessorEditor::fitWindowToEditor()
{
    auto* window = dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent());
    if (window == nullptr || ! window->isOnDesktop() || window->isMinimised()
        || window->getBounds() == windowBoundsLastFitted || trayWindowMoveUnderway())
        return;

    // A window left larger than the editor (one restored from maximised
    // takes back the size it had then, perhaps with the tray in another
    // state) shrinks round it. A window manager that holds the window at its
    // size refuses; it is asked once for each size it gives the window.
    const auto content = window->getContentComponentBorder().subtractedFrom (window->getScreenBounds());
    const auto editor = getScreenBounds();
    const int spareWidth = juce::jmax (0, content.getRight() - editor.getRight());
    const int spareHeight = juce::jmax (0, content.getBottom() - editor.getBottom());

    if (spareWidth == 0 && spareHeight == 0)
        return;

    windowBoundsLastFitted = window->getBounds();
    window->setSize (window->getWidth() - spareWidth, window->getHeight() - spareHeight);
}
