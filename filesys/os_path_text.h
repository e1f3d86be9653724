// Conversions between the OS functions' path texts and the platform's
// UTF-8 system paths (internal to the OS functions).
#pragma once

#include <string>

#include "basic/kvstring.h"

std::string ToSystemPath(const WSTRING& path);
std::string ToSystemPath(const CSTRING& path);
WSTRING FromSystemPath(const std::string& path);
