/*
 * Records a sound server source through the PulseAudio threaded main loop. start connects a
 * context and a mono float record stream. The stream's read callback runs on the loop's thread and
 * appends samples there. playingNowSeconds asks the server for fresh timing. stop copies the
 * samples under the loop lock and tears everything down through close. Every access to context or
 * stream state from the caller's thread happens with the loop's lock held.
 */
#include "MonitorRecorder.h"

#include <pulse/pulseaudio.h>
#include <pulse/thread-mainloop.h>

namespace
{
// Polls until the condition holds, letting the connection's thread run in
// between; the caller holds the main loop's lock.
template <typename Condition>
bool waitWithLock (pa_threaded_mainloop* mainloop, Condition&& condition, int timeLimitMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeLimitMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        // The lock is dropped while sleeping so the loop thread can run the callbacks that move
        // the context or stream state.
        pa_threaded_mainloop_unlock (mainloop);
        juce::Thread::sleep (5);
        pa_threaded_mainloop_lock (mainloop);
    }
    return true;
}
} // namespace

MonitorRecorder::MonitorRecorder (const juce::String& sourceName) : source (sourceName) {}

MonitorRecorder::~MonitorRecorder()
{
    close();
}

bool MonitorRecorder::start()
{
    mainloop = pa_threaded_mainloop_new();
    if (mainloop == nullptr)
        return false;

    context = pa_context_new (pa_threaded_mainloop_get_api (mainloop), "test monitor recorder");
    // The connection begins before the loop thread starts. On any early failure the partial
    // objects are left for close to free.
    if (context == nullptr || pa_context_connect (context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;

    // Held until the end of start, so callbacks cannot race the setup; waitWithLock releases it
    // only while sleeping.
    pa_threaded_mainloop_lock (mainloop);
    if (pa_threaded_mainloop_start (mainloop) < 0)
    {
        pa_threaded_mainloop_unlock (mainloop);
        return false;
    }

    bool ok = waitWithLock (mainloop, [this]
    {
        const auto state = pa_context_get_state (context);
        // Stops on READY or on any failed or terminated state; the check after the wait then tells
        // which.
        return state == PA_CONTEXT_READY || ! PA_CONTEXT_IS_GOOD (state);
    }, 10000) && pa_context_get_state (context) == PA_CONTEXT_READY;

    if (ok)
    {
        const pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, (uint32_t) rate, 1 };
        stream = pa_stream_new (context, "monitor", &spec, nullptr);
        ok = stream != nullptr;
    }

    if (ok)
    {
        pa_stream_set_read_callback (stream, [] (pa_stream* s, size_t, void* user)
        {
            // Called on the loop thread with its lock held, so samples only changes under that
            // lock.
            auto& into = *static_cast<std::vector<float>*> (user);
            const void* data = nullptr;
            size_t bytes = 0;
            // Drains every readable fragment; each peek must be followed by a drop to reach the
            // next.
            while (pa_stream_readable_size (s) > 0 && pa_stream_peek (s, &data, &bytes) == 0 && bytes > 0)
            {
                const auto count = bytes / sizeof (float);
                if (data != nullptr)
                    into.insert (into.end(), static_cast<const float*> (data), static_cast<const float*> (data) + count);
                else
                    into.insert (into.end(), count, 0.0f); // a hole in the recording
                pa_stream_drop (s);
            }
        }, &samples);

        // Small fragments, so that samples arrive soon after they are played.
        pa_buffer_attr attributes {};
        // (uint32_t) -1 lets the server choose this limit.
        attributes.maxlength = (uint32_t) -1;
        // 48000 / 200 * 4 = 960 bytes, that is 240 samples or 5 ms per fragment.
        attributes.fragsize = (uint32_t) (rate / 200 * sizeof (float));
        const auto flags = (pa_stream_flags_t) (PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                                | PA_STREAM_ADJUST_LATENCY);
        ok = pa_stream_connect_record (stream, source.toRawUTF8(), &attributes, flags) == 0
          && waitWithLock (mainloop, [this]
             {
                 const auto state = pa_stream_get_state (stream);
                 return state == PA_STREAM_READY || ! PA_STREAM_IS_GOOD (state);
             }, 10000)
          && pa_stream_get_state (stream) == PA_STREAM_READY;
    }

    pa_threaded_mainloop_unlock (mainloop);
    return ok;
}

double MonitorRecorder::playingNowSeconds()
{
    if (stream == nullptr)
        return 0.0;

    pa_threaded_mainloop_lock (mainloop);

    // Fresh timing from the server, then its time interpolated to now.
    if (auto* operation = pa_stream_update_timing_info (stream, [] (pa_stream*, int, void* loop)
                                                        { pa_threaded_mainloop_signal (static_cast<pa_threaded_mainloop*> (loop), 0); },
                                                        mainloop))
    {
        // pa_threaded_mainloop_wait releases the lock until the completion callback signals, so
        // the operation can finish on the loop thread.
        while (pa_operation_get_state (operation) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait (mainloop);
        pa_operation_unref (operation);
    }

    pa_usec_t usec = 0;
    const bool known = pa_stream_get_time (stream, &usec) == 0;
    pa_threaded_mainloop_unlock (mainloop);
    // Returns 0 when there is no stream or the server's time is not yet known.
    return known ? (double) usec / 1.0e6 : 0.0;
}

std::vector<float> MonitorRecorder::stop()
{
    if (mainloop != nullptr)
    {
        pa_threaded_mainloop_lock (mainloop);
        // Copied under the lock, because the read callback may still append until close stops the
        // loop.
        auto recorded = samples;
        pa_threaded_mainloop_unlock (mainloop);
        close();
        return recorded;
    }
    // Never started, so nothing was recorded.
    return {};
}

void MonitorRecorder::close()
{
    if (mainloop != nullptr)
        pa_threaded_mainloop_stop (mainloop);

    if (stream != nullptr)
    {
        pa_stream_disconnect (stream);
        pa_stream_unref (stream);
        stream = nullptr;
    }

    if (context != nullptr)
    {
        pa_context_disconnect (context);
        pa_context_unref (context);
        context = nullptr;
    }

    if (mainloop != nullptr)
    {
        pa_threaded_mainloop_free (mainloop);
        mainloop = nullptr;
    }
}
