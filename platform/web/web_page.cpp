#include "web_page.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

// The page's side, in JavaScript. The canvas's context is kept on the module object.

EM_JS(int, formatanc_open_canvas, (), {
    var canvas = document.querySelector('canvas');
    // An opaque canvas: the browser blends nothing under it. Desynchronized: where the browser
    // can, it shows the canvas straight from its buffer, and does not copy the whole canvas
    // for each frame that changes it (in Chromium, about 40 % of the page's thread).
    var context = canvas && canvas.getContext('2d', {alpha : false, desynchronized : true});
    if (!context)
        return 0;
    Module.formatancContext = context;
    return 1;
});

// The page's title and the window's caption bar say the same.
EM_JS(void, formatanc_set_title, (const char* title), {
    var caption = document.querySelector('h1');
    document.title = UTF8ToString(title);
    if (caption)
        caption.lastChild.data = document.title;
});

// The canvas's size on the page is its size in the display's pixels. The few pixels it has
// beyond the client area are the window's grey, so that they join its frame. The window is then
// moved by at most half a step from where the page centres it, so that the canvas's corner
// lies on the display's pixel grid, at a multiple of `step` pixels: there its edges are whole
// CSS pixels (or 64ths of one) as well. Done again whenever the page is resized.
EM_JS(void, formatanc_size_canvas, (int width, int height, int step), {
    var context = Module.formatancContext;
    var canvas = context.canvas;
    var ratio = window.devicePixelRatio || 1;
    canvas.width = width;
    canvas.height = height;
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
    context.fillStyle = '#f0f0f0';
    context.fillRect(0, 0, width, height);
    var align = Module.formatancAlign;
    if (!align) {
        align = Module.formatancAlign = function()
        {
            var frame = canvas.parentNode, ratio = window.devicePixelRatio || 1;
            if (!frame)
                return; // a failure's line stands in its place
            var unit = align.step / ratio;
            if (Math.abs(unit - Math.round(unit)) < 1e-6)
                unit = Math.round(unit);
            frame.style.left = frame.style.top = '0';
            var place = canvas.getBoundingClientRect();
            frame.style.left = Math.round(place.left / unit) * unit - place.left + 'px';
            frame.style.top = Math.round(place.top / unit) * unit - place.top + 'px';
        };
        window.addEventListener('resize', align);
    }
    align.step = step;
    align();
});

// The pixels are read in place from the module's memory. What the canvas throws is caught
// here, since it must not unwind through the module's frames: the program reports it.
EM_JS(int, formatanc_put_pixels, (const void* pixels, int left, int top, int width, int height), {
    try {
        var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
        Module.formatancContext.putImageData(new ImageData(bytes, width, height), left, top);
        return 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(int, formatanc_hidden, (), { return document.hidden ? 1 : 0; });

EM_JS(double, formatanc_device_pixel_ratio, (), { return window.devicePixelRatio || 1; });

// The room the page leaves for the canvas: the layout viewport, scroll bars left out, less the
// page's margin around the window and the window's caption bar and border. It is measured again
// only after the window was resized: measuring makes the browser lay the page out, and the loop
// looks at it every tick. The listener that forgets it is added on the first look, before the
// wait's own (formatanc_wait), so that it runs first.
EM_JS(double, formatanc_viewport, (int height), {
    var viewport = Module.formatancViewport;
    if (!viewport) {
        viewport = Module.formatancViewport = {size : null};
        window.addEventListener(
            'resize', function() { viewport.size = null; });
    }
    if (!viewport.size) {
        // The page's canvas. A page without one has no room (the window then fails).
        var canvas = document.querySelector('canvas');
        if (!canvas || !canvas.parentNode || !canvas.parentNode.parentNode)
            return 0;
        var root = document.documentElement;
        var frame = canvas.parentNode.getBoundingClientRect(),
            inside = canvas.getBoundingClientRect();
        var margin = getComputedStyle(canvas.parentNode.parentNode);
        var room = function(side, start, end, used)
        {
            // A viewport that has a size leaves at least a pixel.
            return side > 0 ? Math.max(1, side - parseFloat(start) - parseFloat(end) - used) : 0;
        };
        viewport.size = [
            room(root.clientWidth, margin.paddingLeft, margin.paddingRight,
                 frame.width - inside.width),
            room(root.clientHeight, margin.paddingTop, margin.paddingBottom,
                 frame.height - inside.height)
        ];
    }
    return viewport.size[height];
});

// Waits for the timeout or for the first change of visibility, size or pixel ratio. The page's
// listeners stay in place and wake whichever wait is running; a media query for the current
// ratio stops matching when the ratio changes, and is then made anew for the new one. The
// timer is kept for the next wait for the same deadline: one set anew would be measured from a
// clock that may read coarsely (to 16 ms, or 100 ms, where a browser guards against timing
// attacks), and could run out that much late.
EM_ASYNC_JS(int, formatanc_wait, (double milliseconds, double deadline), {
    var page = Module.formatancPage;
    if (!page) {
        page = Module.formatancPage = {wake : null, ratio : null};
        page.changed = function()
        {
            if (page.wake)
                page.wake();
        };
        document.addEventListener('visibilitychange', page.changed);
        window.addEventListener('resize', page.changed);
    }
    var ratio = window.devicePixelRatio || 1;
    if (!page.ratio || page.ratio.value != ratio) {
        if (page.ratio)
            page.ratio.query.removeEventListener('change', page.changed);
        page.ratio = {value : ratio, query : matchMedia('(resolution: ' + ratio + 'dppx)')};
        page.ratio.query.addEventListener('change', page.changed);
    }
    var timer = page.timer;
    if (timer && (timer.deadline != deadline || milliseconds < 0)) {
        clearTimeout(timer.id);
        timer = page.timer = null;
    }
    if (!timer && milliseconds >= 0) {
        timer = page.timer = {deadline : deadline, expired : false};
        timer.id = setTimeout(
            function() {
                timer.expired = true;
                page.changed();
            },
            milliseconds);
    }
    return await new Promise(function(resolve) {
        function done()
        {
            page.wake = null;
            var expired = timer && timer.expired;
            if (expired)
                page.timer = null;
            resolve(expired ? 1 : 0);
        }
        if (timer && timer.expired)
            done(); // it ran out between two waits
        else
            page.wake = done;
    });
});

EM_JS(void, formatanc_show_failure, (const char* line),
      { Module.formatancFails(UTF8ToString(line)); });

namespace web {

bool OpenCanvas()
{
    return formatanc_open_canvas() != 0;
}

void SetTitle(const std::string& title)
{
    formatanc_set_title(title.c_str());
}

void SizeCanvas(int width, int height, int step)
{
    formatanc_size_canvas(width, height, step);
}

bool PutPixels(const std::uint8_t* pixels, int left, int top, int width, int height)
{
    return formatanc_put_pixels(pixels, left, top, width, height) != 0;
}

bool Hidden()
{
    return formatanc_hidden() != 0;
}

double DevicePixelRatio()
{
    return formatanc_device_pixel_ratio();
}

Viewport ViewportSize()
{
    return {formatanc_viewport(0), formatanc_viewport(1)};
}

bool Wait(double milliseconds, double deadline)
{
    return formatanc_wait(milliseconds, deadline) != 0;
}

void ShowFailure(const std::string& line)
{
    formatanc_show_failure(line.c_str());
}

} // namespace web
