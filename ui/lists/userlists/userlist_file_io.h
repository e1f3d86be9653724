// The files of the user lists in the saved state: the names that scripts
// and UI files give them, and reading and writing whole files through the
// persistence manager. Main thread only.
#pragma once

#include "basic/kvstring.h"

#include <cstdint>
#include <vector>

// The largest rows or order file read; a larger one is refused.
constexpr uint32_t USERLIST_FILE_LIMIT = 4u << 20;

// Whether the name is a plain file name: not empty, at most 128
// characters, no '/', '\' or ':', no control character, not "." or "..".
bool IsPlainListFileName(const char* name, int32_t length);

// Applies a name given to "load", "save", "load_order" or "save_order": an
// empty name keeps the path; a plain name sets it to the prefix followed
// by the name; any other is refused (logged for the caller) and the path
// is kept. False when the name was refused or the path is still empty.
[[nodiscard]] bool ApplyListFileName(const CSTRING& name, const char16_t* prefix, WSTRING& path, const char* caller);

// The whole saved-state file of the owner (empty: the persistence
// manager's own), at most USERLIST_FILE_LIMIT bytes. False when it does not
// open, does not read or is larger (logged).
[[nodiscard]] bool ReadListFile(const CSTRING& owner, const WSTRING& path, std::vector<uint8_t>& out);

// Makes the folder "userlists" in the root "userdata" and writes the bytes
// as the saved-state file of the persistence manager's own owner; a failed
// open or save is logged.
void WriteListFile(const WSTRING& path, const std::vector<uint8_t>& bytes, const char* caller);
