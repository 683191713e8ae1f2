#include <dlfcn.h>
#include <cstdlib>
#include <initializer_list>

// A bare X server (Xvfb without a window manager) has not yet created the
// window-manager protocol atoms; the toolkit then sets a property named by
// atom 0 on every new window and Xlib ends the process. Creating the atoms
// before the toolkit starts, and keeping the connection open so the server
// does not reset and forget them, lets tests open real windows there.
namespace
{
struct BareX11DisplayAtoms
{
    BareX11DisplayAtoms()
    {
        const char* displayName = std::getenv ("DISPLAY");
        if (displayName == nullptr || *displayName == '\0')
            return;

        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (library, "XInternAtom"));
        if (openDisplay == nullptr || internAtom == nullptr)
            return;

        display = openDisplay (displayName);
        if (display == nullptr)
            return;

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE" })
            internAtom (display, name, 0);
    }

    void* library = nullptr;
    void* display = nullptr; // deliberately left open for the whole process
};

const BareX11DisplayAtoms bareX11DisplayAtoms;
} // namespace
