// A desktop panel for the window tests: a dock window along the top or bottom
// edge of the screen that reserves that strip (a strut), as a task bar does.
// The window manager then leaves the strip out of the desktop's work area.
//
//   cantrel_dock_panel top|bottom THICKNESS
//
// Stays until it is killed; the panel goes with its connection.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc != 3 || (std::strcmp (argv[1], "top") != 0 && std::strcmp (argv[1], "bottom") != 0) || std::atoi (argv[2]) <= 0)
    {
        std::fprintf (stderr, "usage: %s top|bottom THICKNESS\n", argv[0]);
        return 2;
    }

    const bool top = std::strcmp (argv[1], "top") == 0;
    const int thickness = std::atoi (argv[2]);

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }

    const int screen = DefaultScreen (display);
    const int width = DisplayWidth (display, screen);
    const int height = DisplayHeight (display, screen);
    const int y = top ? 0 : height - thickness;

    XSetWindowAttributes attributes {};
    attributes.background_pixel = BlackPixel (display, screen);
    const Window panel = XCreateWindow (display, RootWindow (display, screen), 0, y, (unsigned) width, (unsigned) thickness, 0,
                                        CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);

    const Atom dockType = XInternAtom (display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty (display, panel, XInternAtom (display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&dockType), 1);

    // left, right, top, bottom, then the start and end of each edge's strip.
    long strut[12] {};
    (top ? strut[2] : strut[3]) = thickness;
    (top ? strut[9] : strut[11]) = width - 1;
    XChangeProperty (display, panel, XInternAtom (display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                     PropModeReplace, reinterpret_cast<const unsigned char*> (strut), 12);
    XChangeProperty (display, panel, XInternAtom (display, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (strut), 4);

    // A window placed where it asks to be, as panels are.
    XSizeHints hints {};
    hints.flags = USPosition | USSize;
    hints.x = 0;
    hints.y = y;
    hints.width = width;
    hints.height = thickness;
    XSetWMNormalHints (display, panel, &hints);

    XMapWindow (display, panel);
    XSync (display, False);

    for (;;)
        pause();
}
