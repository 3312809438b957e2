#include "Unit1.h"

#include "random.h"

TForm1* Form1;
std::array<std::unique_ptr<TIdom>, 15> Idomok;

// The designed layout.
TForm1::TForm1()
{
    Left = 0;
    Top = 0;
    Caption = "Formatanc";
    ClientWidth = 450;
    ClientHeight = 362;
    Color = clBtnFace;
    Font = {.Name = "Tahoma", .Height = -11, .Color = clWindowText};
    PixelsPerInch = 96;
    OnCreate = Handler(this, &TForm1::FormCreate);
    OnDestroy = Handler(this, &TForm1::FormDestroy);

    Image1.SetBounds(8, 8, 433, 345);

    Timer1.Interval = 20;
    Timer1.OnTimer = Handler(this, &TForm1::Timer1Timer);
}

// Fills the slots with random figures: rectangles, triangles and circles in turn.
void TForm1::FormCreate(TObject*)
{
    Randomize();
    for (int i = 1; i <= 15; ++i) {
        int DX, DY;
        do {
            DX = Random(5) - 2;
            DY = Random(5) - 2;
        } while (DX == 0 && DY == 0);
        // Each number is drawn in its own statement, so the draws keep this order.
        const int Y = Random(Image1.Height);
        if (i % 3 == 0) {
            const int R = Random(20) + 10;
            const int X = Random(Image1.Width);
            Idomok[i - 1] = TKor::Create(X, Y, DX, DY, R, &Image1);
        } else {
            const int A = Random(50) + 10;
            const int B = Random(50) + 10;
            const int X = Random(Image1.Width);
            if (i % 3 == 1)
                Idomok[i - 1] = TTeglalap::Create(X, Y, DX, DY, A, B, &Image1);
            else
                Idomok[i - 1] = THaromszog::Create(X, Y, DX, DY, A, B, &Image1);
        }
    }
}

// Frees the figures; their last pictures stay on the image.
void TForm1::FormDestroy(TObject*)
{
    for (auto& Idom : Idomok)
        Idom.reset();
}

void TForm1::Timer1Timer(TObject*)
{
    for (auto& Idom : Idomok)
        Idom->Mozgat();
}
