// The main window: a white picture with fifteen figures floating over it.
#pragma once

#include "Unit2.h"
#include "forms.h"

#include <array>
#include <memory>

class TForm1 : public TForm
{
public:
    TForm1();

    TImage Image1{this};
    TTimer Timer1;

    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void Timer1Timer(TObject* Sender);
};

extern TForm1* Form1;

// The figures, slots 1 to 15 at indices 0 to 14; the only references to them.
extern std::array<std::unique_ptr<TIdom>, 15> Idomok;
