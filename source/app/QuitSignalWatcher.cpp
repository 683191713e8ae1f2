#include "QuitSignalWatcher.h"

#include <csignal>

namespace
{
volatile std::sig_atomic_t quitSignalReceived = 0;

extern "C" void recordQuitSignal (int)
{
    quitSignalReceived = 1;
}
} // namespace

QuitSignalWatcher::QuitSignalWatcher()
{
    quitSignalReceived = 0;

    struct sigaction action {};
    action.sa_handler = recordQuitSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGHUP, &action, nullptr);

    startTimer (100);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    stopTimer();
    std::signal (SIGINT, SIG_DFL);
    std::signal (SIGTERM, SIG_DFL);
    std::signal (SIGHUP, SIG_DFL);
}

void QuitSignalWatcher::timerCallback()
{
    if (quitSignalReceived == 0)
        return;

    // One quit request is enough (it repeats itself while dialogs close);
    // further signals are caught but each would save the state once more.
    stopTimer();

    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
