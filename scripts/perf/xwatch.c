/* An independent X client that watches the program's window through the DAMAGE extension.
 *
 *   xwatch launch [--scale N/D] -- PROGRAM [ARGS...]
 *       Starts PROGRAM and reports, in milliseconds after the launch, when its first top-level
 *       window was mapped, when it was first drawn on, and when it first showed the painted
 *       picture (the grey frame and a white picture area, at the scale N/D, 1 by default).
 *       Then it leaves the X server, waits for PROGRAM to end and exits with its status, so
 *       that it holds no X connection while the program's CPU is measured.
 *
 *   xwatch resources TEXT
 *       Sets the X resources (the root window's RESOURCE_MANAGER) to TEXT, as xrdb does.
 *
 *   xwatch frames SECONDS WINDOW
 *       Watches WINDOW for SECONDS and reports the frames it saw: every burst of drawing is
 *       one frame, and drawing less than 5 ms apart, by the X server's clock, is the same
 *       frame. Frames are timed by when this client reads them.
 *
 * Output is one "name value" pair a line. Errors go to stderr, with exit status 2.
 */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void Fail(const char* what)
{
    fprintf(stderr, "xwatch: %s\n", what);
    exit(2);
}

/* A window may go away or change while it is looked at: such errors are not fatal here. */
static int IgnoreError(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;
}

static Display* Connect(int* damageEvent)
{
    Display* display = XOpenDisplay(NULL);
    if (!display)
        Fail("cannot open the display (is DISPLAY set?)");
    XSetErrorHandler(IgnoreError);
    int error = 0;
    if (!XDamageQueryExtension(display, damageEvent, &error))
        Fail("the X server has no DAMAGE extension");
    int major = 1, minor = 1;
    XDamageQueryVersion(display, &major, &minor);
    /* The program started from here must not inherit the connection. */
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
    return display;
}

/* Waits up to `ms` for the connection to have something to read. */
static void WaitFor(Display* display, double ms)
{
    if (XPending(display))
        return;
    struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, ms < 0 ? 0 : (int)ms + 1);
}

/* The scale the picture is shown at, as a fraction, and where it puts a coordinate of the
 * layout: round(c x scale), halves up. */
static long scaleNumerator = 1, scaleDenominator = 1;
static int Device(int c)
{
    return (int)((2 * c * scaleNumerator + scaleDenominator) / (2 * scaleDenominator));
}

/* The colour of a pixel of the window, or -1. */
static long PixelAt(Display* display, Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return -1;
    const long pixel = (long)(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
}

/* The program's picture: the frame's colour at a corner of the client area, and a mostly
 * white picture area at (8, 8), 433 x 345 in the layout's pixels, looked at along three
 * rows: small reads, so that the look is over before the next drawing comes and the time
 * of that drawing is the time it was seen. */
static int ShowsPicture(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width < Device(441) ||
        attributes.height < Device(353) || PixelAt(display, window, 2, 2) != 0xF0F0F0)
        return 0;
    long white = 0, all = 0;
    for (int row = 1; row <= 3; ++row) {
        const int left = Device(8), width = Device(441) - left;
        XImage* image = XGetImage(display, window, left, Device(8 + 345 * row / 4), (unsigned)width,
                                  1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        for (int x = 0; x < width; ++x, ++all)
            white += (XGetPixel(image, x, 0) & 0xFFFFFF) == 0xFFFFFF;
        XDestroyImage(image);
    }
    return white * 2 > all;
}

static int Launch(char** program)
{
    int damageEvent = 0;
    Display* display = Connect(&damageEvent);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double launched = NowMs();
    const pid_t pid = fork();
    if (pid < 0)
        Fail("cannot start the program");
    if (pid == 0) {
        execvp(program[0], program);
        fprintf(stderr, "xwatch: cannot run %s: %s\n", program[0], strerror(errno));
        _exit(127);
    }
    printf("pid %d\n", (int)pid);
    fflush(stdout);

    Window window = 0;
    Damage damage = 0;
    double mapped = -1, drawn = -1, painted = -1;
    while (painted < 0) {
        const double left = launched + 10000 - NowMs();
        int status = 0;
        if (left <= 0 || waitpid(pid, &status, WNOHANG) == pid) {
            if (left <= 0)
                kill(pid, SIGTERM);
            Fail(left <= 0 ? "no painted window within 10 s of the launch"
                           : "the program ended before it showed its window");
        }
        WaitFor(display, left < 50 ? left : 50);
        /* Drawing that came in several requests is looked at once all that has arrived is
         * read: the time is that of the last drawing seen before the picture was complete. */
        double damaged = -1;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            const double now = NowMs();
            if (event.type == MapNotify && !window && event.xmap.event == root) {
                window = event.xmap.window;
                mapped = now;
                damage = XDamageCreate(display, window, XDamageReportNonEmpty);
                if (ShowsPicture(display, window))
                    painted = drawn = now;
            } else if (event.type == damageEvent + XDamageNotify && window) {
                if (drawn < 0)
                    drawn = now;
                XDamageSubtract(display, damage, None, None);
                damaged = now;
            }
        }
        if (damaged >= 0 && painted < 0 && ShowsPicture(display, window))
            painted = damaged;
    }
    printf("window 0x%lx\nmapped_ms %.2f\nfirst_drawn_ms %.2f\nfirst_frame_ms %.2f\n",
           (unsigned long)window, mapped - launched, drawn - launched, painted - launched);
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    printf("detached 1\n");
    fflush(stdout);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        ;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static int Compare(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static int Frames(double seconds, Window window)
{
    int damageEvent = 0;
    Display* display = Connect(&damageEvent);
    XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);

    enum { kMaxFrames = 1 << 20 };
    /* A busy machine may pause the X server within a frame; a tick is 20 ms. */
    const Time kSameFrameMs = 5;
    static double frames[kMaxFrames];
    long count = 0, events = 0;
    Time last = 0;
    const double end = NowMs() + seconds * 1e3;
    for (double now = NowMs(); now < end; now = NowMs()) {
        WaitFor(display, end - now);
        const double seen = NowMs();
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != damageEvent + XDamageNotify)
                continue;
            ++events;
            /* The server's timestamps tell the frames apart even when this client is slow
             * to read them; the time a frame is seen here times it to the microsecond. */
            const Time stamp = ((XDamageNotifyEvent*)&event)->timestamp;
            if ((events == 1 || stamp - last > kSameFrameMs) && count < kMaxFrames)
                frames[count++] = seen;
            last = stamp;
        }
    }
    XCloseDisplay(display);

    printf("frames %ld\nrects_per_frame %.1f\n", count, count ? (double)events / count : 0.0);
    if (count < 3)
        return 0;
    static double intervals[kMaxFrames];
    long over25 = 0;
    for (long i = 1; i < count; ++i) {
        intervals[i - 1] = frames[i] - frames[i - 1];
        over25 += intervals[i - 1] > 25;
    }
    const long n = count - 1;
    qsort(intervals, n, sizeof intervals[0], Compare);
    printf("fps %.2f\nmedian_ms %.2f\np95_ms %.2f\nmax_ms %.2f\nmin_ms %.2f\nover_25ms %ld\n",
           n * 1e3 / (frames[count - 1] - frames[0]), intervals[n / 2],
           intervals[(long)(0.95 * (n - 1) + 0.5)], intervals[n - 1], intervals[0], over25);
    return 0;
}

static int SetResources(const char* text)
{
    Display* display = XOpenDisplay(NULL);
    if (!display)
        Fail("cannot open the display (is DISPLAY set?)");
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, (const unsigned char*)text, (int)strlen(text));
    XCloseDisplay(display);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc >= 4 && strcmp(argv[1], "launch") == 0) {
        int first = 2;
        if (strcmp(argv[first], "--scale") == 0 && argc >= 6) {
            char* end = NULL;
            scaleNumerator = strtol(argv[first + 1], &end, 10);
            scaleDenominator = *end == '/' ? strtol(end + 1, &end, 10) : 1;
            if (*end || scaleNumerator < 1 || scaleDenominator < 1)
                Fail("the scale is a fraction N/D, such as 3/2");
            first += 2;
        }
        if (strcmp(argv[first], "--") == 0 && argv[first + 1])
            return Launch(argv + first + 1);
    }
    if (argc == 4 && strcmp(argv[1], "frames") == 0)
        return Frames(atof(argv[2]), (Window)strtoul(argv[3], NULL, 0));
    if (argc == 3 && strcmp(argv[1], "resources") == 0)
        return SetResources(argv[2]);
    fprintf(stderr, "usage: xwatch launch [--scale N/D] -- PROGRAM [ARGS...]\n"
                    "       xwatch frames SECONDS WINDOW\n"
                    "       xwatch resources TEXT\n");
    return 2;
}
