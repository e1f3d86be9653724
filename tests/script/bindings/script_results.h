// Running a script text for a test and reading its results as one text.
#pragma once

#include <string>

class LUA_IMP;

// Runs the source in the host's state: its results joined by ",", each nil,
// true, false or the text the global tostring gives ("?" when it gives
// none); "error: <message>" when the source does not compile or raises.
// The stack is emptied.
std::string RunScriptResults(LUA_IMP& host, const std::string& source);
