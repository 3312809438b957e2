// Formatanc: fifteen figures floating over a white picture.
#include "Unit1.h"

int main(int argc, char* argv[])
{
    Application.Initialize(argc, argv);
    Application.CreateForm(Form1);
    Application.Run();
    return Application.ExitCode();
}
