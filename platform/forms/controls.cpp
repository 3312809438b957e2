/*
 * Registers controls with their form and keeps an image's bitmap matched to its place on the
 * display. Until the canvas is first asked for there is no bitmap, and painting or collecting
 * changes does nothing. From then on TakeChanges passes the canvas's changed areas to the form in
 * client coordinates, and Paint copies the matching part of the bitmap to the window.
 */
#include "controls.h"

#include "forms.h"
#include "window_system.h"

TControl::TControl(TForm* Parent) : parent_(Parent)
{
    // The parent is used unchecked here and again in the destructor, so it must not be null and
    // must outlive the control.
    parent_->InsertControl(this);
}

TControl::~TControl()
{
    parent_->RemoveControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    Left = ALeft;
    Top = ATop;
    Width = AWidth;
    Height = AHeight;
}

TCanvas& TImage::Canvas()
{
    if (!canvas_) {
        const TRect place = DeviceRect();
        bitmap_.emplace(place.Width(), place.Height(), clWhite);
        canvas_.emplace(*bitmap_, Scale(), Left, Top);
    }
    return *canvas_;
}

void TImage::SetScale(DisplayScale scale)
{
    if (scale == Scale())
        return;
    TControl::SetScale(scale);
    if (!canvas_)
        return;
    // The old picture goes before the new one is made: both are never held at once.
    const TRect place = DeviceRect();
    *bitmap_ = TBitmap(0, 0, clWhite);
    *bitmap_ = TBitmap(place.Width(), place.Height(), clWhite);
    canvas_->Redraw(scale);
}

void TImage::Paint(NativeWindow& window, const TRect& area)
{
    if (!bitmap_)
        return;
    const TRect place = DeviceRect();
    // The bitmap keeps its size when Width or Height change later, so the area is clipped to both.
    // With the place at (10, 20), a part starting at (15, 25) is read from (5, 5) in the bitmap.
    const TRect part =
        Intersection(area, Intersection(place, Offset(bitmap_->Bounds(), place.Left, place.Top)));
    if (!part.IsEmpty())
        window.Draw(*bitmap_, Offset(part, -place.Left, -place.Top), part.Left, part.Top);
}

void TImage::TakeChanges(Damage& changes)
{
    if (!canvas_)
        return;
    const TRect place = DeviceRect();
    for (const TRect& area : canvas_->Changes().Rects())
        changes.Add(Offset(area, place.Left, place.Top));
    canvas_->Changes().Clear();
}
