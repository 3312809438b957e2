// The page the program runs in, as the web backend sees it: its canvas, whether it is
// hidden, its device pixel ratio and viewport, and a wait that gives the browser its turn.
#pragma once

#include <cstdint>
#include <string>

namespace web {

// Finds the page's canvas and its 2D context; false when the page has none.
bool OpenCanvas();
void SetTitle(const std::string& title);
// Sets the canvas's backing store to width x height pixels, all the window's grey, and its
// size on the page to as many of the display's pixels at the current device pixel ratio, its
// top left corner on the display's pixel grid at a multiple of `step` pixels (CanvasStep).
void SizeCanvas(int width, int height, int step);
// Puts `pixels`, width x height pixels in rows of red, green, blue and alpha bytes, on the
// canvas with its top left corner at (left, top). False when the canvas refuses them.
bool PutPixels(const std::uint8_t* pixels, int left, int top, int width, int height);

bool Hidden();
double DevicePixelRatio();

// The room the page leaves for the canvas, in CSS pixels: the layout viewport, scroll bars left
// out, less the margin around the window and its caption bar and border; 0 by 0 while the
// viewport has no size yet.
struct Viewport
{
    double width;
    double height;
};
Viewport ViewportSize();

// Returns to the browser, which runs its own tasks meanwhile, and comes back after
// `milliseconds` (never, when negative), or sooner when the page is hidden or shown, resized
// or turned, or its device pixel ratio changes. True when the time ran out. `deadline` names
// the moment waited for: a wait for the same one after a wait that came back sooner goes on
// with the timer already set, and `milliseconds` is not measured again.
bool Wait(double milliseconds, double deadline);

// Shows a failure's line on the page, in place of the canvas, and on the console, as the
// page's starter shows its own (start.js).
void ShowFailure(const std::string& line);

} // namespace web
