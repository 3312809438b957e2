// The real program, started as idom starts it on the real desktop, with its form's destroy
// handler watched: once FormDestroy has run, one line on stdout says how many of the
// fifteen figures it freed. The desktop tests stop it in every way a user can and read
// that line; a stop that skips FormDestroy leaves stdout empty.
#include "Unit1.h"

#include <cstdio>

int main()
{
    Application.Initialize();
    Application.CreateForm(Form1);
    if (Form1) {
        Form1->OnDestroy = [destroy = Form1->OnDestroy](TObject* Sender) {
            destroy(Sender);
            int freed = 0;
            for (const auto& Idom : Idomok)
                freed += Idom == nullptr;
            std::printf("FormDestroy freed %d of 15 figures\n", freed);
            std::fflush(stdout);
        };
    }
    Application.Run();
    return Application.ExitCode();
}
