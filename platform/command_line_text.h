// The process's own command line, as the system's command lines look: the
// arguments after the program's name, joined by single spaces, each one
// that is empty or holds a space enclosed in double quotes.
#pragma once

#include <string>

namespace platform {

// UTF-8; empty when the process has no arguments or they cannot be read.
std::string GetProcessArguments();

// The same joining for a given argument vector (argv[0] excluded).
std::string JoinArguments(int count, const char* const* arguments);

}  // namespace platform
