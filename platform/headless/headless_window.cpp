/*
 * Paints into a picture and copies just the painted parts to a separate screen bitmap on Present,
 * so that painting without presenting does not show.
 */
#include "headless_window.h"

HeadlessWindow::HeadlessWindow(const WindowDesc& desc, HeadlessHost& host)
    : events_(host.events), windows_(host.windows), desc_(desc), scale_(host.scale),
      screen_(0, 0, clBlack)
{
    windows_.Add(this);
    Resize(int(scale_.Map(desc.ClientWidth)), int(scale_.Map(desc.ClientHeight)));
}

HeadlessWindow::~HeadlessWindow()
{
    windows_.Forget(this);
}

void HeadlessWindow::Present()
{
    ++presents_;
    const TBitmap& painted = picture_.Pixels();
    for (const TRect& part : picture_.Painted())
        screen_.Copy(painted, part, part.Left, part.Top);
    picture_.ClearPainted();
}

void HeadlessWindow::Resize(int width, int height)
{
    picture_.Replace(TBitmap(width, height, clBlack));
    screen_ = TBitmap(width, height, clBlack);
}

void HeadlessWindow::Rescale(DisplayScale scale)
{
    // The layout size must be worked out with the old scale before the new one is stored; in the
    // other order the window would keep its old pixel size.
    const int width = scale_.ToLayout(screen_.Width()), height = scale_.ToLayout(screen_.Height());
    scale_ = scale;
    Resize(int(scale.Map(width)), int(scale.Map(height)));
    events_.Post(WindowEvent::Repaint);
}
