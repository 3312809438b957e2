// The options the platform answers for every program, the way a toolkit answers its own:
// --help and --version (on Windows /? too) show their text and end the program, before any
// window opens. Every other argument is ignored: the program itself takes none.
#pragma once

#include <optional>
#include <span>
#include <string>

// The text that the arguments after the program's name ask for, by the first of --help and
// --version among them (options end at "--"); nothing when the program is to start as usual.
std::optional<std::string> CommandLineAnswer(std::span<const char* const> arguments);

// Shows the answer the program's arguments (argv[0] its name) ask for, the way answers are
// shown (report.h), and ends the program; returns when they ask for none. A page has no
// command line: there it ignores them (page_command_line.cpp).
void AnswerCommandLine(int argc, char* argv[]);
