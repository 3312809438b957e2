// The line of what a step throws, for tests of failures: what() of the exception, or
// "no failure" when it throws nothing.
#pragma once

#include <exception>
#include <string>

template <class Step>
std::string FailureOf(Step&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}
