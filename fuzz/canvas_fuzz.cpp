// Fuzzes the canvas: the input is a bitmap size and a script of pen and drawing calls with
// arbitrary 32-bit arguments (see canvas_calls.h). Any broken property aborts with the script.
#include "canvas_calls.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto script = canvas_calls::Decode({data, size});
    if (const std::string fault = canvas_calls::Check(script); !fault.empty()) {
        std::fprintf(stderr, "%s\n%s", fault.c_str(), canvas_calls::Describe(script).c_str());
        std::abort();
    }
    return 0;
}
