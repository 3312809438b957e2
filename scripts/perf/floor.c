/* The floor for the program's costs on X11: a bare Xlib client that shows the same picture
 * (the grey form, the white 433 x 345 area at (8, 8), fifteen outlined figures moving one
 * step every 20 ms) and presents each tick's changes as the program should, at least cost:
 * MIT-SHM puts of each figure's changed box, the last asking for a completion event, no
 * round trip, and one poll of the connection until the next tick. scripts/measure-performance
 * runs it beside the program. It ends with status 0 on SIGTERM, SIGINT or SIGHUP.
 *
 *   floor [N/D]
 *
 * draws the picture at the scale N/D (1 by default) at the display's own resolution: the
 * window and the figures' places and sizes are the layout's mapped by round(c x N/D), and
 * the pen is round(2 x N/D) pixels wide.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/shm.h>
#include <time.h>

#define MIN(a, b) ((a) < (b) ? (a) : (b))
#define MAX(a, b) ((a) > (b) ? (a) : (b))
/* The layout's sizes, and the device's: the window W x H, the picture area at (PL, PT),
 * PW x PH, the pen P pixels wide. */
enum { LW = 450, LH = 362, LL = 8, LT = 8, LPW = 433, LPH = 345 };
static int W, H, PL, PT, PW, PH, P;
static long numerator = 1, denominator = 1;
static int Device(long c)
{
    const long a = 2 * c * numerator + denominator, b = 2 * denominator;
    return (int)(a >= 0 ? a / b : -((b - 1 - a) / b));
}
static uint32_t* pixels;
static volatile sig_atomic_t stop;
static void Stop(int s)
{
    (void)s;
    stop = 1;
}
static int completion;
static Bool IsCompletion(Display* d, XEvent* e, XPointer p)
{
    return (void)d, (void)p, e->type == completion;
}

static void Put(int x, int y, uint32_t c)
{
    if (x >= 0 && x < PW && y >= 0 && y < PH)
        pixels[(PT + y) * W + PL + x] = c;
}
static void Line(int x0, int y0, int x1, int y1, uint32_t c) /* a square pen P wide */
{
    const int n = abs(x1 - x0) > abs(y1 - y0) ? abs(x1 - x0) : abs(y1 - y0);
    for (int i = 0; i <= n; ++i) {
        const int x = x0 + (n ? (x1 - x0) * i / n : 0), y = y0 + (n ? (y1 - y0) * i / n : 0);
        for (int dy = 0; dy < P; ++dy)
            for (int dx = 0; dx < P; ++dx)
                Put(x + dx, y + dy, c);
    }
}
struct Figure
{
    int kind, x, y, dx, dy, a, b;
} figures[15];
/* The figure's box in the picture area's device pixels: left, top, right, bottom. */
static void Corners(const struct Figure* f, int* r)
{
    r[0] = Device(LL + f->x - f->a / 2) - PL, r[1] = Device(LT + f->y - f->b / 2) - PT;
    r[2] = Device(LL + f->x + f->a / 2) - PL, r[3] = Device(LT + f->y + f->b / 2) - PT;
}
/* What drawing the figure may change: its box and the pen's overhang. */
static void Box(const struct Figure* f, int* r)
{
    Corners(f, r);
    r[0] -= P, r[1] -= P, r[2] += P + 1, r[3] += P + 1;
}
static void Draw(const struct Figure* f, int erase)
{
    static const uint32_t colours[] = {0x008000, 0x0000FF, 0xFF0000};
    const uint32_t c = erase ? 0xFFFFFF : colours[f->kind];
    int box[4];
    Corners(f, box);
    const int l = box[0], t = box[1], r = box[2], b = box[3];
    if (f->kind == 1) { /* triangle */
        const int top = (l + r) / 2;
        Line(l, b, r, b, c), Line(r, b, top, t, c), Line(top, t, l, b, c);
        return;
    }
    const long rr = (long)((r - l) / 2) * ((r - l) / 2),
               in = (long)((r - l) / 2 - P) * ((r - l) / 2 - P);
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) {
            const long d = (long)(2 * x - l - r + 1) * (2 * x - l - r + 1) / 4 +
                           (long)(2 * y - t - b + 1) * (2 * y - t - b + 1) / 4;
            if (f->kind == 0) /* rectangle: outline P wide, white inside */
                Put(x, y, x < l + P || x >= r - P || y < t + P || y >= b - P ? c : 0xFFFFFF);
            else if (d <= rr) /* circle */
                Put(x, y, d > in ? c : 0xFFFFFF);
        }
}

int main(int argc, char** argv)
{
    if (argc > 1) {
        char* end = NULL;
        numerator = strtol(argv[1], &end, 10);
        denominator = *end == '/' ? strtol(end + 1, &end, 10) : 1;
        if (*end || numerator < 1 || denominator < 1)
            return fprintf(stderr, "floor: the scale is a fraction N/D, such as 3/2\n"), 1;
    }
    W = Device(LW), H = Device(LH), PL = Device(LL), PT = Device(LT);
    PW = Device(LL + LPW) - PL, PH = Device(LT + LPH) - PT, P = Device(2);
    Display* d = XOpenDisplay(NULL);
    if (!d || !XShmQueryExtension(d))
        return fprintf(stderr, "floor: no display with MIT-SHM\n"), 1;
    signal(SIGTERM, Stop), signal(SIGINT, Stop), signal(SIGHUP, Stop);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, W, H, 0, 0, 0);
    XStoreName(d, w, "floor");
    XSelectInput(d, w, ExposureMask);
    const GC gc = XCreateGC(d, w, 0, NULL);
    XShmSegmentInfo seg;
    XImage* im = XShmCreateImage(d, DefaultVisual(d, 0), 24, ZPixmap, NULL, &seg, W, H);
    seg.shmid = shmget(IPC_PRIVATE, (size_t)im->bytes_per_line * H, IPC_CREAT | 0600);
    seg.shmaddr = im->data = shmat(seg.shmid, NULL, 0);
    seg.readOnly = True;
    XShmAttach(d, &seg);
    XSync(d, False);
    shmctl(seg.shmid, IPC_RMID, NULL);
    pixels = (uint32_t*)im->data;
    for (int i = 0; i < W * H; ++i)
        pixels[i] = 0xF0F0F0;
    for (int y = 0; y < PH; ++y)
        for (int x = 0; x < PW; ++x)
            Put(x, y, 0xFFFFFF);
    srand((unsigned)time(NULL));
    for (int i = 0; i < 15; ++i) {
        struct Figure* f = &figures[i];
        do
            f->dx = rand() % 5 - 2, f->dy = rand() % 5 - 2;
        while (!f->dx && !f->dy);
        f->kind = i % 3, f->y = rand() % LPH, f->x = rand() % LPW;
        f->a = f->kind == 2 ? 2 * (rand() % 20 + 10) : rand() % 50 + 10;
        f->b = f->kind == 2 ? f->a : rand() % 50 + 10;
        Draw(f, 0);
    }
    XMapWindow(d, w);
    completion = XShmGetEventBase(d) + ShmCompletion;
    int busy = 0;
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!stop) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == completion)
                busy = 0;
            else if (e.type == Expose && e.xexpose.count == 0)
                XShmPutImage(d, w, gc, im, 0, 0, 0, 0, W, H, False);
        }
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long left =
            (next.tv_sec - now.tv_sec) * 1000000000LL + next.tv_nsec - now.tv_nsec;
        if (left > 0) {
            struct pollfd fd = {ConnectionNumber(d), POLLIN, 0};
            const struct timespec wait = {left / 1000000000, left % 1000000000};
            ppoll(&fd, 1, &wait, NULL);
            continue;
        }
        next.tv_nsec += 20000000;
        if (next.tv_nsec >= 1000000000)
            next.tv_sec += 1, next.tv_nsec -= 1000000000;
        XEvent e;
        if (busy) /* the server still reads the segment */
            XIfEvent(d, &e, IsCompletion, NULL);
        /* The tick: every figure erased, moved and drawn; then each one's changed box sent,
         * the last put asking for the completion that frees the segment. */
        int boxes[15][4], n = 0;
        for (int i = 0; i < 15; ++i) {
            struct Figure* f = &figures[i];
            int r[4], s[4];
            Box(f, r);
            Draw(f, 1);
            if (f->x + f->dx > LPW || f->x + f->dx < 0)
                f->dx = -f->dx;
            if (f->y + f->dy > LPH || f->y + f->dy < 0)
                f->dy = -f->dy;
            f->x += f->dx, f->y += f->dy;
            Draw(f, 0);
            Box(f, s);
            int* b = boxes[n];
            b[0] = MAX(MIN(r[0], s[0]), 0), b[1] = MAX(MIN(r[1], s[1]), 0);
            b[2] = MIN(MAX(r[2], s[2]), PW), b[3] = MIN(MAX(r[3], s[3]), PH);
            n += b[2] > b[0] && b[3] > b[1];
        }
        for (int i = 0; i < n; ++i) {
            const int* b = boxes[i];
            XShmPutImage(d, w, gc, im, PL + b[0], PT + b[1], PL + b[0], PT + b[1], b[2] - b[0],
                         b[3] - b[1], i == n - 1);
        }
        busy = n > 0;
    }
    XCloseDisplay(d);
    return 0;
}
