/*
 * Moves the figures and draws them on their image. Mozgat runs each step through the virtual Torol
 * and Rajzol, which in each concrete class hand white or the figure's own colour to one Kirajzol,
 * so both trace the same shape around the current centre.
 */
#include "Unit2.h"

TIdom::TIdom(int X, int Y, int DX, int DY, TImage* Kep) : X(X), Y(Y), DX(DX), DY(DY), Kep(Kep) {}

void TIdom::Mozgat()
{
    // Must come before X and Y change, since the white shape is placed by the current centre.
    Torol();
    // Only the centre bounces, off the closed range 0..Width (0..Height).
    if (const int n = X + DX; n > Kep->Width || n < 0)
        DX = -DX;
    // The reversed step is taken at once: with Width 433, X 432 and DX 2, 434 is out of range, so
    // DX becomes -2 and X 430.
    X += DX;
    if (const int n = Y + DY; n > Kep->Height || n < 0)
        DY = -DY;
    Y += DY;
    Rajzol();
}

TCanvas& TIdom::Toll(TColor Szin)
{
    TCanvas& Canvas = Kep->Canvas();
    // Set on every call, as figures on the same image share its pen.
    Canvas.Pen.Width = 2;
    Canvas.Pen.Color = Szin;
    return Canvas;
}

TKor::TKor(int X, int Y, int DX, int DY, int R, TImage* Kep) : TIdom(X, Y, DX, DY, Kep), R(R) {}

std::unique_ptr<TKor> TKor::Create(int X, int Y, int DX, int DY, int R, TImage* Kep)
{
    return Drawn(std::unique_ptr<TKor>(new TKor(X, Y, DX, DY, R, Kep)));
}

void TKor::Rajzol()
{
    Kirajzol(clRed);
}
void TKor::Torol()
{
    Kirajzol(clWhite);
}

void TKor::Kirajzol(TColor Szin)
{
    Toll(Szin).Ellipse(X - R, Y - R, X + R, Y + R);
}

TTeglalap::TTeglalap(int X, int Y, int DX, int DY, int A, int B, TImage* Kep)
    : TIdom(X, Y, DX, DY, Kep), A(A), B(B)
{
}

std::unique_ptr<TTeglalap> TTeglalap::Create(int X, int Y, int DX, int DY, int A, int B,
                                             TImage* Kep)
{
    return Drawn(std::unique_ptr<TTeglalap>(new TTeglalap(X, Y, DX, DY, A, B, Kep)));
}

void TTeglalap::Rajzol()
{
    Kirajzol(clGreen);
}
void TTeglalap::Torol()
{
    Kirajzol(clWhite);
}

void TTeglalap::Kirajzol(TColor Szin)
{
    // Integer halves drop an odd pixel: A = 11 spans X - 5 to X + 5.
    Toll(Szin).Rectangle(X - A / 2, Y - B / 2, X + A / 2, Y + B / 2);
}

THaromszog::THaromszog(int X, int Y, int DX, int DY, int A, int B, TImage* Kep)
    : TIdom(X, Y, DX, DY, Kep), A(A), B(B)
{
}

std::unique_ptr<THaromszog> THaromszog::Create(int X, int Y, int DX, int DY, int A, int B,
                                               TImage* Kep)
{
    return Drawn(std::unique_ptr<THaromszog>(new THaromszog(X, Y, DX, DY, A, B, Kep)));
}

void THaromszog::Rajzol()
{
    Kirajzol(clBlue);
}
void THaromszog::Torol()
{
    Kirajzol(clWhite);
}

// Base at the bottom, apex at the top: y grows downwards.
void THaromszog::Kirajzol(TColor Szin)
{
    TCanvas& Canvas = Toll(Szin);
    Canvas.MoveTo(X - A / 2, Y + B / 2);
    Canvas.LineTo(X + A / 2, Y + B / 2);
    Canvas.LineTo(X, Y - B / 2);
    // Closes the outline at the corner where it began.
    Canvas.LineTo(X - A / 2, Y + B / 2);
}
