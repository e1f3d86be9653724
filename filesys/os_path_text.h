// Conversions between the OS functions' path texts and the platform's
// UTF-8 system paths (internal to the OS functions).
#pragma once

#include <string>

#include "basic/kvstring.h"

std::string ToSystemPath(const WSTRING& path);
std::string ToSystemPath(const CSTRING& path);
WSTRING FromSystemPath(const std::string& path);

// After a failed platform call on the path: logs when the platform refused
// it because a symbolic link lay on its way. Answers false, the call's
// result, for `return Checked(...)` chains.
bool LogLinkRefusal(const char* operation, const std::string& systemPath);
