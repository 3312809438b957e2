#include "command_line.h"

#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The program's name, version and one-line description, from the build's project.
constexpr std::string_view kName = FORMATANC_NAME;
constexpr std::string_view kVersion = FORMATANC_VERSION;
constexpr std::string_view kDescription = FORMATANC_DESCRIPTION;

#if defined(_WIN32)
constexpr std::string_view kHelpOption = "  /?, --help   show this help and exit\n";
#else
constexpr std::string_view kHelpOption = "  --help       show this help and exit\n";
#endif

bool AsksForHelp(std::string_view argument)
{
#if defined(_WIN32)
    if (argument == "/?")
        return true;
#endif
    return argument == "--help";
}

std::string HelpText()
{
    std::string text = "Usage: ";
    text.append(kName).append(" [--help | --version]\n");
    text.append(kDescription).append(". Close the window to end the program.\n\n");
    text.append(kHelpOption);
    text.append("  --version    show the version and exit\n\n");
    text.append("Any other argument is ignored.\n");
    return text;
}

std::string VersionText()
{
    std::string text(kName);
    text.append(" ").append(kVersion).append("\n");
    return text;
}

// Shows the answer where the user looks: the desktop's way where it put one in place (on
// Windows, where a program with a window has no console, a message box), else standard
// output. False when it could not be written.
bool Show(const std::string& text)
{
    if (const MessageReport report = CurrentMessageReport()) {
        report(text);
        return true;
    }
    errno = 0;
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0)
        return true;
    ReportFailure(std::string("cannot write to standard output: ") +
                  (errno ? std::strerror(errno) : "write error"));
    return false;
}

} // namespace

std::optional<std::string> CommandLineAnswer(std::span<const char* const> arguments)
{
    for (const std::string_view argument : arguments) {
        if (argument == "--")
            break;
        if (AsksForHelp(argument))
            return HelpText();
        if (argument == "--version")
            return VersionText();
    }
    return std::nullopt;
}

void AnswerCommandLine(int argc, char* argv[])
{
    // The arguments after the program's name, which argv[0] holds when there is one.
    const std::span<const char* const> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
    if (const auto answer = CommandLineAnswer(arguments))
        std::exit(Show(*answer) ? EXIT_SUCCESS : EXIT_FAILURE);
}
