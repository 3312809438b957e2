// Controls: rectangles of a form's client area that paint themselves.
#pragma once

#include "bitmap.h"
#include "canvas.h"
#include "damage.h"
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

    // Paints the part of the control that lies in `area` of the client area.
    virtual void Paint(NativeWindow& window, const TRect& area) = 0;
    // Adds what changed since the last call, in client coordinates, and forgets it.
    virtual void TakeChanges(TDamage& changes) = 0;

private:
    TForm* parent_;
};

// Shows a bitmap of its own, which is drawn on through its canvas.
class TImage : public TControl
{
public:
    using TControl::TControl;

    // On first use the image creates a white bitmap of its own size, and keeps it.
    TCanvas& Canvas();
    // The bitmap, or nothing while the canvas has not been used.
    const TBitmap* Bitmap() const { return bitmap_ ? &*bitmap_ : nullptr; }

    void Paint(NativeWindow& window, const TRect& area) override;
    void TakeChanges(TDamage& changes) override;

private:
    std::optional<TBitmap> bitmap_;
    std::optional<TCanvas> canvas_;
};
