#include "x11_window.h"

#include "application_icon.h"
#include "application_id.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <unistd.h>

namespace {

// The display's pixel values as 32-bit words of this machine, whatever its images hold.
X11PixelFormat ValuesOf(X11PixelFormat format)
{
    format.bitsPerPixel = 32;
    format.msbFirst = std::endian::native == std::endian::big;
    return format;
}

} // namespace

X11Window::X11Window(const WindowDesc& desc, X11Host& host)
    : connection_(host.connection), events_(host.events), windows_(host.windows),
      display_(connection_.display), scale_(host.scale), designedWidth_(desc.ClientWidth),
      designedHeight_(desc.ClientHeight),
      width_(int(std::clamp<std::int64_t>(scale_.Map(desc.ClientWidth), 1, SHRT_MAX))),
      height_(int(std::clamp<std::int64_t>(scale_.Map(desc.ClientHeight), 1, SHRT_MAX))),
      image_(display_, connection_.visual.visual, connection_.visual.depth, connection_.shared,
             connection_.completion, events_),
      valueFormat_(ValuesOf(connection_.visual.format))
{
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None; // every pixel is the program's to paint
    attributes.bit_gravity = NorthWestGravity;
    attributes.border_pixel = 0;
    attributes.colormap = connection_.visual.colormap;
    attributes.event_mask = ExposureMask | StructureNotifyMask | PropertyChangeMask;
    const unsigned long mask = CWBackPixmap | CWBitGravity | CWBorderPixel | CWEventMask |
                               (connection_.visual.colormap ? CWColormap : 0);
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), desc.Left, desc.Top,
                            unsigned(width_), unsigned(height_), 0, connection_.visual.depth,
                            InputOutput, connection_.visual.visual, mask, &attributes);
    if (!window_)
        throw EPlatformError("cannot create a window");
    XGCValues values{};
    values.graphics_exposures = False;
    gc_ = XCreateGC(display_, window_, GCGraphicsExposures, &values);
    SetProperties(desc);
    SetIcon();
    image_.Target(window_, gc_);
    // The image, with the round trip of its shared segment, before the window is mapped:
    // the first picture follows the mapping at once.
    Stage();
    windows_.Add(this);
}

X11Window::~X11Window()
{
    windows_.Forget(this);
    if (stipple_) {
        XFreeGC(display_, stippleGc_);
        XFreeGC(display_, lightGc_);
        XFreePixmap(display_, stipple_);
    }
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, window_);
}

namespace {

void SetText(Display* display, ::Window window, Atom property, Atom type, const std::string& text)
{
    XChangeProperty(display, window, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
}

} // namespace

void X11Window::SetProperties(const WindowDesc& desc)
{
    const X11Atoms& atoms = connection_.atoms;
    // The title: in Latin-1 for the oldest window managers when it is plain ASCII, and in
    // UTF-8 for the rest.
    const bool ascii = std::all_of(desc.Caption.begin(), desc.Caption.end(),
                                   [](char c) { return (c & 0x80) == 0; });
    SetText(display_, window_, XA_WM_NAME, ascii ? XA_STRING : atoms.UTF8_STRING, desc.Caption);
    SetText(display_, window_, atoms._NET_WM_NAME, atoms.UTF8_STRING, desc.Caption);

    // The class by which desktops match the window to the program's desktop entry.
    std::string id = kApplicationId;
    XClassHint classHint{id.data(), id.data()};
    XSetClassHint(display_, window_, &classHint);

    // Where the layout puts the window, and its size.
    XSizeHints size{};
    size.flags = USPosition | PPosition | PSize;
    size.x = desc.Left;
    size.y = desc.Top;
    size.width = width_;
    size.height = height_;
    XSetWMNormalHints(display_, window_, &size);

    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(display_, window_, &hints);

    // The close button asks; the window manager may check that the program still answers.
    Atom protocols[] = {atoms.WM_DELETE_WINDOW, atoms._NET_WM_PING};
    XChangeProperty(display_, window_, atoms.WM_PROTOCOLS, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(protocols), 2);

    // Which process on which machine owns the window.
    const long pid = getpid();
    XChangeProperty(display_, window_, atoms._NET_WM_PID, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        SetText(display_, window_, XA_WM_CLIENT_MACHINE, XA_STRING, host);
}

// _NET_WM_ICON: width, height, then each pixel as 0xAARRGGBB, in longs (Xlib's format 32).
void X11Window::SetIcon()
{
    int side = 0;
    while (std::size_t(side + 1) * std::size_t(side + 1) * 4 <= kApplicationIcon.size())
        ++side;
    if (side == 0)
        return;
    std::vector<unsigned long> icon(2 + std::size_t(side) * std::size_t(side));
    icon[0] = icon[1] = unsigned(side);
    for (std::size_t i = 0; i + 2 < icon.size(); ++i) {
        const std::uint8_t* p = &kApplicationIcon[4 * i];
        icon[i + 2] =
            (unsigned long)p[3] << 24 | (unsigned long)p[0] << 16 | (unsigned long)p[1] << 8 | p[2];
    }
    XChangeProperty(display_, window_, connection_.atoms._NET_WM_ICON, XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()),
                    int(icon.size()));
}

// Where no window manager redirects the map, the server maps the window as it handles the
// request, before any request sent after it: the first picture goes with the map, in its
// flush, instead of a round trip later. A window manager maps the window itself, in its own
// time, and the MapNotify says when.
void X11Window::Show()
{
    XWindowAttributes root{};
    const bool managed = !XGetWindowAttributes(display_, connection_.root, &root) ||
                         (root.all_event_masks & SubstructureRedirectMask) != 0;
    XMapWindow(display_, window_);
    if (!managed)
        mapped_ = true;
}

void X11Window::Rescale(DisplayScale scale)
{
    const auto size = [&](int device) {
        return int(std::clamp<std::int64_t>(scale.Map(scale_.ToLayout(device)), 1, SHRT_MAX));
    };
    width_ = size(width_);
    height_ = size(height_);
    scale_ = scale;
    XResizeWindow(display_, window_, unsigned(width_), unsigned(height_));
    events_.Post(WindowEvent::Repaint);
}

TRect X11Window::ClientRect() const
{
    return {0, 0, width_, height_};
}

// The staging image: as wide as the window, and a quarter of the pixels the designed window
// has at the window's scale, from 64 K to 1 M (scale 4). The picture itself is the bitmap's,
// so the image holds no second copy of the window: a tick's changes (some 27 000 pixels at
// scale 1, and as many more as the scale's square) fit twice over, and whole-window paints,
// the first picture among them, are copied into their requests block by block, which the
// server shows as soon as one shared put of the whole.
void X11Window::Stage()
{
    const std::int64_t designed = scale_.Map(designedWidth_) * scale_.Map(designedHeight_);
    const int pixels = int(std::clamp<std::int64_t>(designed / 4, 1 << 16, 1 << 20));
    const int height = std::clamp(pixels / width_, 1, height_);
    if (image_.Width() == width_ && image_.Height() == height)
        return;
    image_.Resize(width_, height);
    row_.resize(std::size_t(width_));
    if (image_.Shared())
        return;
    values_.resize(std::size_t(width_) * std::size_t(height));
    mask_.resize(std::size_t(width_ + 7) / 8 * std::size_t(height));
    if (stipple_) {
        XFreePixmap(display_, stipple_);
    } else {
        XGCValues values{};
        values.graphics_exposures = False;
        lightGc_ = XCreateGC(display_, window_, GCGraphicsExposures, &values);
    }
    stipple_ = XCreatePixmap(display_, window_, unsigned(width_), unsigned(height), 1);
    if (!stippleGc_) {
        XGCValues values{};
        values.foreground = 1;
        values.background = 0;
        values.graphics_exposures = False;
        stippleGc_ = XCreateGC(display_, stipple_,
                               GCForeground | GCBackground | GCGraphicsExposures, &values);
    }
}

// A fill is one request, with no pixels, made after the puts of what was drawn before it so
// that the requests paint in the order of the calls (the forms fill before they draw: the
// image then holds nothing of the frame yet).
void X11Window::Fill(const TRect& area, TColor color)
{
    const TRect to = Intersection(area, ClientRect());
    if (to.IsEmpty())
        return;
    Stage();
    NoteWholePaint(to);
    image_.Finish();
    XSetForeground(display_, gc_, connection_.visual.format.ValueOf(PixelOf(color)));
    XFillRectangle(display_, window_, gc_, to.Left, to.Top, unsigned(to.Width()),
                   unsigned(to.Height()));
}

// The bitmap is read here and not after: cut into blocks no taller than the staging image,
// its pixels are converted into the image, whose puts go at the latest with Present, or,
// without shared memory, sent at once (Send).
void X11Window::Draw(const TBitmap& bitmap, const TRect& source, int x, int y)
{
    const int dx = x - source.Left, dy = y - source.Top;
    const TRect to = DrawnArea(source, bitmap.Bounds(), x, y, ClientRect());
    if (to.IsEmpty())
        return;
    Stage();
    NoteWholePaint(to);
    const int rows = image_.Height();
    if (!image_.Shared()) {
        const X11PixelLookup values(bitmap, valueFormat_, row_.data());
        for (int top = to.Top; top < to.Bottom; top += rows)
            Send(values, {to.Left, top, to.Right, std::min(to.Bottom, top + rows)}, dx, dy);
        return;
    }
    const X11PixelLookup lookup(bitmap, connection_.visual.format, row_.data());
    image_.Begin(long(to.Width()) * to.Height());
    for (int top = to.Top; top < to.Bottom; top += rows) {
        const TRect block{to.Left, top, to.Right, std::min(to.Bottom, top + rows)};
        int stride = 0, ix = 0, iy = 0;
        std::uint8_t* pixels = image_.Reserve(block.Width(), block.Height(), stride, ix, iy);
        Convert(lookup, block, dx, dy, pixels, stride);
        image_.Put(ix, iy, block);
    }
}

void X11Window::Present()
{
    image_.Finish();
}

// A paint of the whole client area begins a picture that covers whatever the server reported
// before its first request.
void X11Window::NoteWholePaint(const TRect& to)
{
    if (to == ClientRect())
        covered_ = NextRequest(display_);
}

void X11Window::Convert(const X11PixelLookup& lookup, const TRect& block, int dx, int dy,
                        std::uint8_t* pixels, int stride)
{
    for (int ty = block.Top; ty < block.Bottom; ++ty)
        lookup.Convert(ty - dy, block.Left - dx, block.Right - dx,
                       pixels + std::ptrdiff_t(ty - block.Top) * stride);
}

// Without shared memory every pixel crosses the connection, which may be a network: a block
// goes as one fill of its most common pixel and, for each other pixel it holds, a stipple of
// one bit a pixel filled in that pixel (X's FillStippled draws only where the stipple's bits
// are set), over the box of the block where that pixel is. A block of more than
// kStipples + 1 pixel values goes as an image.
void X11Window::Send(const X11PixelLookup& values, const TRect& block, int dx, int dy)
{
    const int width = block.Width(), height = block.Height();
    // The block's pixels as the display's values, one 32-bit word each, row after row.
    Convert(values, block, dx, dy, reinterpret_cast<std::uint8_t*>(values_.data()),
            width * int(sizeof(std::uint32_t)));
    const std::size_t count = std::size_t(width) * std::size_t(height);
    struct Seen
    {
        std::uint32_t value;
        std::size_t count;
    };
    std::array<Seen, kStipples + 1> seen{};
    std::size_t kinds = 0;
    for (std::size_t i = 0; i < count;) {
        const std::uint32_t v = values_[i];
        std::size_t run = i + 1;
        while (run < count && values_[run] == v)
            ++run;
        std::size_t k = 0;
        while (k < kinds && seen[k].value != v)
            ++k;
        if (k == kinds) {
            if (kinds == seen.size()) {
                SendImage(block);
                return;
            }
            seen[kinds++] = {v, 0};
        }
        seen[k].count += run - i;
        i = run;
    }
    const auto most =
        std::max_element(seen.begin(), seen.begin() + std::ptrdiff_t(kinds),
                         [](const Seen& a, const Seen& b) { return a.count < b.count; });
    XSetFillStyle(display_, lightGc_, FillSolid);
    XSetForeground(display_, lightGc_, most->value);
    XFillRectangle(display_, window_, lightGc_, block.Left, block.Top, unsigned(width),
                   unsigned(height));
    for (std::size_t k = 0; k < kinds; ++k) {
        if (&seen[k] == &*most)
            continue;
        const std::uint32_t v = seen[k].value;
        // The stipple covers only the value's own box in the block.
        TRect box{width, height, 0, 0};
        for (int y = 0; y < height; ++y) {
            const std::uint32_t* in = values_.data() + std::size_t(y) * std::size_t(width);
            for (int x = 0; x < width; ++x)
                if (in[x] == v) {
                    box.Left = std::min(box.Left, x);
                    box.Right = std::max(box.Right, x + 1);
                    box.Top = std::min(box.Top, y);
                    box.Bottom = y + 1;
                }
        }
        const int boxWidth = box.Width(), boxHeight = box.Height();
        const int bytesPerRow = (boxWidth + 7) / 8;
        std::fill_n(mask_.begin(), std::size_t(bytesPerRow) * std::size_t(boxHeight), 0);
        for (int y = 0; y < boxHeight; ++y) {
            const std::uint32_t* in =
                values_.data() + std::size_t(box.Top + y) * std::size_t(width) + box.Left;
            std::uint8_t* row = mask_.data() + std::size_t(y) * std::size_t(bytesPerRow);
            for (int x = 0; x < boxWidth; ++x)
                if (in[x] == v)
                    row[x >> 3] = std::uint8_t(row[x >> 3] | 1 << (x & 7));
        }
        XImage bits{};
        bits.width = boxWidth;
        bits.height = boxHeight;
        bits.format = XYBitmap;
        bits.data = reinterpret_cast<char*>(mask_.data());
        bits.byte_order = LSBFirst;
        bits.bitmap_unit = 8;
        bits.bitmap_bit_order = LSBFirst;
        bits.bitmap_pad = 8;
        bits.depth = 1;
        bits.bytes_per_line = bytesPerRow;
        bits.bits_per_pixel = 1;
        XInitImage(&bits);
        XPutImage(display_, stipple_, stippleGc_, &bits, 0, 0, 0, 0, unsigned(boxWidth),
                  unsigned(boxHeight));
        // Set again each time: the server may have copied the stipple when it was set.
        const int left = block.Left + box.Left, top = block.Top + box.Top;
        XSetStipple(display_, lightGc_, stipple_);
        XSetTSOrigin(display_, lightGc_, left, top);
        XSetFillStyle(display_, lightGc_, FillStippled);
        XSetForeground(display_, lightGc_, v);
        XFillRectangle(display_, window_, lightGc_, left, top, unsigned(boxWidth),
                       unsigned(boxHeight));
    }
}

bool X11Window::IsHidden()
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    bool hidden = false;
    if (XGetWindowProperty(display_, window_, connection_.atoms._NET_WM_STATE, 0, 64, False,
                           XA_ATOM, &type, &format, &count, &left, &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32) {
            const auto* states = reinterpret_cast<const Atom*>(data);
            hidden = std::find(states, states + count, connection_.atoms._NET_WM_STATE_HIDDEN) !=
                     states + count;
        }
        XFree(data);
    }
    return hidden;
}

void X11Window::Handle(const XEvent& event)
{
    const X11Atoms& atoms = connection_.atoms;
    switch (event.type) {
    case Expose:
        // The last of a series: the whole client area is painted again once, unless it was
        // presented whole since (as after the map).
        if (event.xexpose.count == 0 && !Covered(event))
            events_.Post(WindowEvent::Repaint);
        break;
    case ConfigureNotify:
        if (event.xconfigure.width != width_ || event.xconfigure.height != height_) {
            width_ = event.xconfigure.width;
            height_ = event.xconfigure.height;
            events_.Post(WindowEvent::Repaint);
        }
        break;
    case MapNotify:
        mapped_ = true;
        if (!Covered(event))
            events_.Post(WindowEvent::Repaint);
        break;
    case UnmapNotify:
        mapped_ = false;
        break;
    case PropertyNotify:
        if (event.xproperty.atom == atoms._NET_WM_STATE) {
            const bool was = hidden_;
            hidden_ = IsHidden();
            if (was && !hidden_)
                events_.Post(WindowEvent::Repaint);
        }
        break;
    case ClientMessage:
        if (event.xclient.message_type != atoms.WM_PROTOCOLS || event.xclient.format != 32)
            break;
        if (Atom(event.xclient.data.l[0]) == atoms.WM_DELETE_WINDOW)
            events_.Post(WindowEvent::Close);
        if (Atom(event.xclient.data.l[0]) == atoms._NET_WM_PING) {
            XEvent reply = event;
            reply.xclient.window = DefaultRootWindow(display_);
            XSendEvent(display_, reply.xclient.window, False,
                       SubstructureNotifyMask | SubstructureRedirectMask, &reply);
        }
        break;
    default:
        break;
    }
}

// A block of many pixels, as an image in the server's format.
void X11Window::SendImage(const TRect& block)
{
    const int width = block.Width();
    image_.Begin(long(width) * block.Height());
    int stride = 0, x = 0, y = 0;
    std::uint8_t* pixels = image_.Reserve(width, block.Height(), stride, x, y);
    for (int row = 0; row < block.Height(); ++row)
        connection_.visual.format.Pack(values_.data() + std::ptrdiff_t(row) * width, width,
                                       pixels + std::ptrdiff_t(row) * stride);
    image_.Put(x, y, block);
    image_.Finish();
}
