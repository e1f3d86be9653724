// The atom of a name held in static storage (a literal): interned without a
// copy of the text.
#pragma once

#include "basic/atom_table.h"

#include <cstdint>

inline uint32_t InternStatic(const char* name) { return GetGlobalAtomTable()->Intern(name, false); }
