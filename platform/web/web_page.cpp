#include "web_page.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

// The page's side, in JavaScript. The canvas's context is kept on the module object.

EM_JS(int, formatanc_open_canvas, (), {
    var canvas = document.querySelector('canvas');
    // An opaque canvas: the browser blends nothing under it.
    var context = canvas && canvas.getContext('2d', {alpha : false});
    if (!context)
        return 0;
    Module.formatancContext = context;
    return 1;
});

EM_JS(void, formatanc_set_title, (const char* title), { document.title = UTF8ToString(title); });

EM_JS(void, formatanc_size_canvas, (int width, int height), {
    var canvas = Module.formatancContext.canvas;
    canvas.width = width;
    canvas.height = height;
});

// The pixels are read in place from the module's memory; putImageData copies them.
EM_JS(void, formatanc_put_pixels, (const void* pixels, int width, int height, int x, int y), {
    var rgba = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    Module.formatancContext.putImageData(new ImageData(rgba, width, height), x, y);
});

EM_JS(int, formatanc_hidden, (), { return document.hidden ? 1 : 0; });

EM_JS(double, formatanc_device_pixel_ratio, (), { return window.devicePixelRatio || 1; });

// Waits for the timeout or for the first change of visibility or pixel ratio: a media query
// for the current ratio stops matching when the ratio changes.
EM_ASYNC_JS(void, formatanc_wait, (double milliseconds), {
    await new Promise(function(resolve) {
        var ratio = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
        var timer = milliseconds >= 0 ? setTimeout(done, milliseconds) : 0;
        function done()
        {
            clearTimeout(timer);
            document.removeEventListener('visibilitychange', done);
            ratio.removeEventListener('change', done);
            resolve();
        }
        document.addEventListener('visibilitychange', done);
        ratio.addEventListener('change', done);
    });
});

EM_JS(void, formatanc_show_failure, (const char* line), {
    var text = UTF8ToString(line);
    var shown = document.createElement('p');
    shown.textContent = text;
    var canvas = document.querySelector('canvas');
    if (canvas)
        canvas.replaceWith(shown);
    else
        document.body.appendChild(shown);
    console.error(text);
});

namespace web {

bool OpenCanvas()
{
    return formatanc_open_canvas() != 0;
}

void SetTitle(const std::string& title)
{
    formatanc_set_title(title.c_str());
}

void SizeCanvas(int width, int height)
{
    formatanc_size_canvas(width, height);
}

void PutPixels(const std::uint8_t* pixels, int width, int height, int x, int y)
{
    formatanc_put_pixels(pixels, width, height, x, y);
}

bool Hidden()
{
    return formatanc_hidden() != 0;
}

double DevicePixelRatio()
{
    return formatanc_device_pixel_ratio();
}

void Wait(double milliseconds)
{
    formatanc_wait(milliseconds);
}

void ShowFailure(const std::string& line)
{
    formatanc_show_failure(line.c_str());
}

} // namespace web
