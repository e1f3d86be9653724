// The program's folder, read as the "app" file root until the file system
// provides that root: small configuration files are read from it. The
// folder is the executable's by default; tests set their own.
#pragma once

#include "basic/kvstring.h"

#include <string>

// Sets the app folder (UTF-8); an empty text returns to the default.
void SetAppFolder(const CSTRING& folder);
// The app folder without a trailing separator.
CSTRING GetAppFolder();

// Reads the whole file at `relative` inside the app folder into *bytes.
// False when the name is not a safe relative path (absolute, a drive, a
// ".." component) or would leave the folder, and when the file cannot be
// opened; *rejected tells the first case. A read error ends the content
// early.
bool ReadAppFile(const CSTRING& relative, std::string* bytes, bool* rejected);
