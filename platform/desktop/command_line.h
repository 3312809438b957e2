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
