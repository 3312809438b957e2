/*
 * Ties controls to their form and shows an image's bitmap in the window, shifting between client
 * and bitmap coordinates by Left and Top.
 */
#include "controls.h"

#include "forms.h"
#include "window_system.h"

TControl::TControl(TForm* Parent) : parent_(Parent)
{
    parent_->InsertControl(this);
}

TControl::~TControl()
{
    // The form must still exist here.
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
        // The size is fixed here: a later SetBounds can move or crop the picture, not resize it.
        bitmap_.emplace(Width, Height, clWhite);
        canvas_.emplace(*bitmap_);
    }
    return *canvas_;
}

void TImage::Paint(NativeWindow& window, const TRect& area)
{
    if (!bitmap_)
        return;
    const TRect part =
        Intersection(area, Intersection(BoundsRect(), Offset(bitmap_->Bounds(), Left, Top)));
    // With Left 10, a part starting at client x 15 is read from bitmap column 5.
    if (!part.IsEmpty())
        window.Draw(*bitmap_, Offset(part, -Left, -Top), part.Left, part.Top);
}

void TImage::TakeChanges(TDamage& changes)
{
    if (!canvas_)
        return;
    for (const TRect& area : canvas_->Damage().Rects())
        changes.Add(Offset(area, Left, Top));
    canvas_->Damage().Clear();
}
