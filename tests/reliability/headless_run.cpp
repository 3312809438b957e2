// Runs the program headless for some ticks, for tools that watch a whole process (valgrind).
//   formatanc_headless_run [TICKS]    (default 5000)
#include "headless_program.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const long ticks = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 5000;
    if (ticks <= 0) {
        std::fprintf(stderr, "usage: %s [TICKS > 0]\n", argv[0]);
        return 2;
    }
    long seen = 0;
    const int code = RunHeadless(ticks, [&](long n, HeadlessWindowSystem&) { seen = n; });
    std::printf("%ld ticks\n", seen);
    return code != 0 ? code : seen == ticks ? 0 : 1;
}
