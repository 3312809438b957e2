/*
 * Sends failure lines and answers through two replaceable function pointers; failures fall back to
 * stderr after the program's name, while answers have no built-in way here.
 */
#include "report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// The name the program was started by, without its folder (nor, on Windows, ".exe").
std::string_view ProgramName()
{
#if defined(__GLIBC__)
    return program_invocation_short_name;
#elif defined(_WIN32)
    std::string_view path = __argv && __argv[0] ? __argv[0] : "";
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so a bare name stays
    // whole; "C:\bin\app.exe" loses its first 7 characters.
    path.remove_prefix(std::min(path.size(), path.find_last_of("\\/:") + 1));
    // The size test keeps a file named just ".exe" from ending up empty.
    if (path.size() > 4 && (path.ends_with(".exe") || path.ends_with(".EXE")))
        path.remove_suffix(4);
    return path;
#elif defined(__EMSCRIPTEN__)
    return "formatanc"; // a page has no command line
#else
    return getprogname();
#endif
}

void ReportOnStderr(const std::string& line)
{
    const std::string_view name = ProgramName();
    std::fprintf(stderr, "%.*s: %s\n", int(name.size()), name.data(), line.c_str());
}

FailureReport current = ReportOnStderr;
MessageReport message = nullptr;

} // namespace

void SetFailureReport(FailureReport report)
{
    current = report ? report : ReportOnStderr;
}

void ReportFailure(const std::string& line)
{
    current(line);
}

void SetMessageReport(MessageReport report)
{
    message = report;
}

MessageReport CurrentMessageReport()
{
    return message;
}
