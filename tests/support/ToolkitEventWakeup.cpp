/*
 * Opens a second X connection of its own the first time it is called, using libX11 entry points
 * looked up at run time. It then sends every toolkit window a client message of a private atom
 * type, so the toolkit's socket turns readable and it handles the events already queued. The
 * connection lives in a function-local static. Without DISPLAY, the library or any of the four
 * symbols, display stays null and every call returns at once.
 */
#include "ToolkitEventWakeup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <cstdlib>
#include <dlfcn.h>

namespace
{
// libX11 is loaded as the toolkit loads it, so test programs need not link it.
struct WakeupConnection
{
    using OpenDisplay = Display* (*) (const char*);
    using InternAtom = Atom (*) (Display*, const char*, Bool);
    using SendEvent = Status (*) (Display*, Window, Bool, long, XEvent*);
    using Flush = int (*) (Display*);

    WakeupConnection()
    {
        const char* displayName = std::getenv ("DISPLAY");
        if (displayName == nullptr || *displayName == '\0')
            return;
        // RTLD_LOCAL keeps the library's symbols out of the process's global namespace; each entry
        // point is fetched with dlsym below.
        auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (library, "XInternAtom"));
        sendEvent = reinterpret_cast<SendEvent> (dlsym (library, "XSendEvent"));
        flush = reinterpret_cast<Flush> (dlsym (library, "XFlush"));
        if (openDisplay == nullptr || internAtom == nullptr || sendEvent == nullptr || flush == nullptr)
            return;
        display = openDisplay (displayName);
        if (display != nullptr)
            messageType = internAtom (display, "CANTREL_TEST_WAKEUP", False);
        // The connection stays open for the whole process.
    }

    void wake (Window window) const
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = messageType;
        event.xclient.format = 32;
        // With an empty event mask, the server delivers the event to the client that created the
        // window, here the toolkit's own connection.
        sendEvent (display, window, False, NoEventMask, &event);
    }

    Display* display = nullptr;
    Atom messageType = 0;
    SendEvent sendEvent = nullptr;
    Flush flush = nullptr;
};
} // namespace

void wakeTheToolkitsEventLoop()
{
    static const WakeupConnection connection;
    if (connection.display == nullptr)
        return;

    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            connection.wake ((Window) (juce::pointer_sized_uint) peer->getNativeHandle());
    // XSendEvent only buffers the requests on this connection; the flush pushes them to the server
    // now.
    connection.flush (connection.display);
}
