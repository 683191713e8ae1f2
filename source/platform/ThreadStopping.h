#pragma once

#include <juce_core/juce_core.h>

// Ends the system's own threads without ever killing one.
//
// The toolkit's stopThread kills a thread that outlasts its time-out, and the
// pool's destructor gives its workers only half a second: on a busy machine a
// thread that is merely waiting to be scheduled gets killed, and whatever it
// held (a lock, a half-built object, its own Thread object about to be freed
// under it) is left behind. Here a time-out only decides when the wait is
// written to the log; the wait itself goes on until the thread has ended.
namespace ThreadStopping
{
// Asks the thread to end, wakes it from its wait and waits until it has
// ended. Returns whether it ended within patienceMs.
bool stopWithoutForce (juce::Thread& thread, int patienceMs);

// Drops the pool's queued jobs, asks the running ones to stop and waits for
// them, then has every worker end itself and waits for that too, so that the
// pool's destructor finds no worker left to kill. The pool runs no further
// jobs afterwards. Returns whether all of it took less than patienceMs.
bool stopPoolWithoutForce (juce::ThreadPool& pool, int patienceMs, const juce::String& what);

// Whether the work running on this thread has been asked to stop: the
// thread's own stop request or, on a pool worker, the running job's. False on
// threads the toolkit does not know (the message thread, the audio thread).
bool currentWorkShouldStop() noexcept;
} // namespace ThreadStopping
