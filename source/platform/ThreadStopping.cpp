#include "platform/ThreadStopping.h"

#include <memory>

namespace ThreadStopping
{
namespace
{
juce::uint32 now() noexcept { return juce::Time::getMillisecondCounter(); }

void logOverrun (const juce::String& what, int patienceMs)
{
    juce::Logger::writeToLog ("Cantrel Player: " + what + " has not ended within " + juce::String (patienceMs)
                              + " ms of being asked to; still waiting for it");
}

void logLateEnd (const juce::String& what, juce::uint32 startMs)
{
    juce::Logger::writeToLog ("Cantrel Player: " + what + " ended after " + juce::String (now() - startMs) + " ms");
}

// Waits for a thread that has been asked to end; logs when the patience runs out.
bool waitForEnd (juce::Thread& thread, int patienceMs, const juce::String& what, juce::uint32 startMs)
{
    const auto spent = (int) (now() - startMs);

    if (thread.waitForThreadToExit (juce::jmax (0, patienceMs - spent)))
        return true;

    logOverrun (what, patienceMs);
    thread.waitForThreadToExit (-1);
    logLateEnd (what, startMs);
    return false;
}

// What the last jobs of a pool report back: each worker that took one.
struct WorkerEnding
{
    explicit WorkerEnding (int expected) : expectedWorkers (expected) {}

    const int expectedWorkers;
    juce::CriticalSection lock;
    juce::Array<juce::Thread*> workers;
    juce::WaitableEvent allTaken { true };
};
} // namespace

bool stopWithoutForce (juce::Thread& thread, int patienceMs)
{
    const auto start = now();
    thread.signalThreadShouldExit();
    thread.notify();
    return waitForEnd (thread, patienceMs, "the thread \"" + thread.getThreadName() + "\"", start);
}

bool stopPoolWithoutForce (juce::ThreadPool& pool, int patienceMs, const juce::String& what)
{
    const auto start = now();
    bool inTime = true;

    if (! pool.removeAllJobs (true, patienceMs))
    {
        inTime = false;
        logOverrun (what, patienceMs);
        pool.removeAllJobs (true, -1);
        logLateEnd (what, start);
    }

    // A worker that has run a job checks its own stop request before it looks
    // for the next one, so a job that asks its worker to end is that worker's
    // last. Each worker takes exactly one of these.
    const int numWorkers = pool.getNumThreads();
    auto ending = std::make_shared<WorkerEnding> (numWorkers);

    for (int i = 0; i < numWorkers; ++i)
    {
        pool.addJob ([ending]
        {
            auto* worker = juce::Thread::getCurrentThread();
            worker->signalThreadShouldExit();

            const juce::ScopedLock sl (ending->lock);
            ending->workers.add (worker);

            if (ending->workers.size() == ending->expectedWorkers)
                ending->allTaken.signal();
        });
    }

    const auto workerName = what + "'s worker thread";

    if (! ending->allTaken.wait (juce::jmax (0, patienceMs - (int) (now() - start))))
    {
        inTime = false;
        logOverrun (workerName, patienceMs);
        ending->allTaken.wait (-1);
        logLateEnd (workerName, start);
    }

    // The workers belong to the pool, which outlives this call.
    juce::Array<juce::Thread*> workers;
    {
        const juce::ScopedLock sl (ending->lock);
        workers = ending->workers;
    }

    for (auto* worker : workers)
        inTime = waitForEnd (*worker, patienceMs, workerName, start) && inTime;

    return inTime;
}

bool currentWorkShouldStop() noexcept
{
    if (juce::Thread::currentThreadShouldExit())
        return true;

    const auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return job != nullptr && job->shouldExit();
}
} // namespace ThreadStopping
