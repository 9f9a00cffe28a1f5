/*
 * xmin - the smallest X client worth timing: it opens the display, creates a
 * 960x680 window named "xmin" (graytop's default size), maps it and waits
 * for events until it is killed. Its exec-to-map time is the floor that
 * graytop's start-up is compared with.
 *
 * build: cc -O2 -o xmin xmin.c -lX11
 */
#include <X11/Xlib.h>
#include <stdio.h>

int main(void)
{
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fputs("xmin: cannot open display\n", stderr);
        return 1;
    }
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 20, 20, 960, 680,
                                        1, BlackPixel(display, screen),
                                        WhitePixel(display, screen));
    XStoreName(display, window, "xmin");
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
