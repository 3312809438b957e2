#include "command_line.h"

// A page has no command line: whatever arguments the module is started with are ignored.
void AnswerCommandLine(int, char*[]) {}
