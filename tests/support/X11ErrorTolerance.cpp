#include <dlfcn.h>

// The standalone application tells Xlib to ignore protocol errors (the
// toolkit does so for a standalone application only); a test program is not
// one, so Xlib's default handler would end it on the first error. On a
// desktop such errors come with ordinary races: a focus query about a window
// that was destroyed a moment before, a focus request for a window the window
// manager has not mapped yet. Test programs handle them as the application
// does.
namespace
{
struct X11ErrorTolerance
{
    X11ErrorTolerance()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
        // The library stays loaded for the whole process.
    }
};

const X11ErrorTolerance x11ErrorTolerance;
} // namespace
