// The figures that float over the picture: an abstract figure that knows how to move,
// and three concrete ones that know how to draw themselves.
#pragma once

#include "controls.h"

#include <memory>

// A figure: its centre, its velocity in pixels per step, and the image it is drawn on.
class TIdom : public TObject
{
public:
    int X;
    int Y;
    int DX;
    int DY;
    TImage* Kep; // not owned

    // One step of the animation: erase, bounce off the image's edges, move, draw again.
    void Mozgat();

    virtual void Rajzol() = 0; // draws the figure in its colour
    virtual void Torol() = 0;  // erases it, by drawing it again in white

protected:
    TIdom(int X, int Y, int DX, int DY, TImage* Kep);

    // A figure is drawn as soon as it exists. C++ cannot reach the concrete figure's Rajzol
    // from this class's constructor, so the concrete classes are made through Create, which
    // draws the figure once it is whole.
    template <class T>
    static std::unique_ptr<T> Drawn(std::unique_ptr<T> idom)
    {
        idom->Rajzol();
        return idom;
    }

    // The image's canvas, with a pen two pixels wide in the given colour.
    TCanvas& Toll(TColor Szin);
};

class TKor final : public TIdom
{
public:
    int R; // radius

    static std::unique_ptr<TKor> Create(int X, int Y, int DX, int DY, int R, TImage* Kep);
    void Rajzol() override;
    void Torol() override;

private:
    TKor(int X, int Y, int DX, int DY, int R, TImage* Kep);
    void Kirajzol(TColor Szin);
};

class TTeglalap final : public TIdom
{
public:
    int A; // width
    int B; // height

    static std::unique_ptr<TTeglalap> Create(int X, int Y, int DX, int DY, int A, int B,
                                             TImage* Kep);
    void Rajzol() override;
    void Torol() override;

private:
    TTeglalap(int X, int Y, int DX, int DY, int A, int B, TImage* Kep);
    void Kirajzol(TColor Szin);
};

class THaromszog final : public TIdom
{
public:
    int A; // width of the base
    int B; // height

    static std::unique_ptr<THaromszog> Create(int X, int Y, int DX, int DY, int A, int B,
                                              TImage* Kep);
    void Rajzol() override;
    void Torol() override;

private:
    THaromszog(int X, int Y, int DX, int DY, int A, int B, TImage* Kep);
    void Kirajzol(TColor Szin);
};
