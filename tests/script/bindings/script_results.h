// Runs a script text on a host for the tests and shows its results.
#pragma once

#include <string>

class ILUA;

namespace script_bindings_test {

// Runs the source (chunk "=t") in protected mode; its results as text
// joined by ",", "error: ..." when it raised. Userdata show their tostring
// text, values without a text "?". The stack is empty afterwards.
std::string RunForResults(ILUA& host, const std::string& source);

}  // namespace script_bindings_test
