// The platform's own options: which arguments ask for the help or the version, and which the
// program ignores and starts as usual.
#include "command_line.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// What the arguments lead to: "start", "help" or "version".
std::string Outcome(const std::vector<const char*>& arguments)
{
    const std::optional<std::string> answer = CommandLineAnswer(arguments);
    // No answer means the arguments hold nothing for the platform to print, so the program starts.
    if (!answer)
        return "start";
    // Only the opening word tells help apart; any other answer falls through to the version check.
    if (answer->starts_with("Usage: "))
        return "help";
    // The first newline must also be the last character: "1.0\n" gives 3 on both sides, while a
    // second line puts a newline earlier.
    EXPECT_EQ(answer->find('\n'), answer->size() - 1) << "the version is one line: " << *answer;
    return "version";
}

// Whichever option comes first wins, "--" ends the search, and a match needs the exact spelling
// and case.
TEST(CommandLine, EachArgumentListLeadsToItsOutcome)
{
    const struct
    {
        std::vector<const char*> arguments;
        const char* outcome;
    } cases[] = {
        {{}, "start"},
        {{"--speed", "5", "-n", "30", "picture.png"}, "start"},
        {{"--help"}, "help"},
        {{"--version"}, "version"},
        {{"-geometry", "100x100", "--version"}, "version"},
        {{"--version", "--help"}, "version"},
        {{"--help", "--version"}, "help"},
        {{"--", "--help"}, "start"},
        {{"--helpful", "-h", "-v", "--Version", "help"}, "start"},
#if defined(_WIN32)
        {{"/?"}, "help"},
#else
        {{"/?"}, "start"},
#endif
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const char* argument : c.arguments)
            shown.append(" ").append(argument);
        // Outcome returns a std::string, so this compares text, not pointers.
        EXPECT_EQ(Outcome(c.arguments), c.outcome) << "arguments:" << shown;
    }
}

TEST(CommandLine, TheHelpNamesEveryOptionAnswered)
{
    // value() throws if there is no answer, which fails the test here.
    const std::string help = CommandLineAnswer(std::vector<const char*>{"--help"}).value();
    for (const char* option : {
             "--help", "--version",
#if defined(_WIN32)
                 "/?"
#endif
         })
        EXPECT_NE(help.find(option), std::string::npos) << option << " is not in:\n" << help;
}

} // namespace
