// Controls: rectangles of a form's client area that paint themselves. Their places are the
// layout's pixels; on the display they are where the form's scale puts them.
#pragma once

#include "bitmap.h"
#include "canvas.h"
#include "damage.h"
#include "object.h"
#include "scale.h"
#include "types.h"

#include <optional>

class NativeWindow;
class TForm;

class TControl : public TObject
{
public:
    // The control places itself on its parent form, and leaves it when destroyed.
    explicit TControl(TForm* Parent);
    ~TControl() override;

    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TRect BoundsRect() const { return {Left, Top, Left + Width, Top + Height}; }

    // The display's scale, which the form passes on from its window.
    DisplayScale Scale() const { return scale_; }
    virtual void SetScale(DisplayScale scale) { scale_ = scale; }
    // The control's place in the client area, in the display's pixels.
    TRect DeviceRect() const { return scale_.Map(BoundsRect()); }

    // Paints the part of the control that lies in `area` of the client area (display pixels).
    virtual void Paint(NativeWindow& window, const TRect& area) = 0;
    // Adds what changed since the last call, in the client area's display pixels, and
    // forgets it.
    virtual void TakeChanges(Damage& changes) = 0;

private:
    TForm* parent_;
    DisplayScale scale_;
};

// Shows a bitmap of its own, which is drawn on through its canvas. The bitmap holds the
// image's place on the display, at the display's resolution.
class TImage : public TControl
{
public:
    using TControl::TControl;

    // On first use the image creates a white bitmap of its own size, and keeps it.
    TCanvas& Canvas();
    // The bitmap, or nothing while the canvas has not been used.
    const TBitmap* Bitmap() const { return bitmap_ ? &*bitmap_ : nullptr; }

    // At a new scale the picture is drawn again, at the new resolution, from the canvas's calls.
    void SetScale(DisplayScale scale) override;
    void Paint(NativeWindow& window, const TRect& area) override;
    void TakeChanges(Damage& changes) override;

private:
    std::optional<TBitmap> bitmap_;
    std::optional<TCanvas> canvas_;
};
