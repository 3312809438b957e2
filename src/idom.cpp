// Formatanc: fifteen figures floating over a white picture.
#include "Unit1.h"

int main()
{
    Application.Initialize();
    Application.CreateForm(Form1);
    Application.Run();
    return Application.ExitCode();
}
