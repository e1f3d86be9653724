// The configuration text reader: section headers, key lines, comments,
// quoted values, includes with versions. Problems are logged on the channel
// "releasecheck" at level 1; a bad line is dropped and reading goes on.
// CONFIG_TEXT_NODE::Load drives these steps.
#pragma once

#include "config/config_source.h"
#include "config/text_ref.h"

#include <cstdint>

class CONFIG_TEXT_NODE;
class CONFIG_INCLUDE_OPENER;
struct CONFIG_ENTRY;

// Includes nest at most this deep below the text being loaded; deeper
// includes are skipped.
constexpr int32_t CONFIG_MAX_INCLUDE_DEPTH = 16;

// Reads lines from the source on top of the stack into node until a section
// header or the end of all texts; name receives the header's name (empty at
// the end, or for an empty header, which ends the reading). Included texts
// are opened through opener (null opens nothing) and pushed. False when a
// line was rejected during this call.
[[nodiscard]] bool ConfigFileParse(CONFIG_TEXT_NODE& node, CONFIG_SOURCE_STACK& stack, WSTRING& name,
                     CONFIG_INCLUDE_OPENER* opener);

// Fills the entry from one key line that ConfigStripComment has trimmed:
// the key (lower-cased in place unless caseSensitive) and the value (quotes
// dropped, unescaped in place) become spans into the line. False, with the
// reason logged, for a line without '=', without a key or without a value.
[[nodiscard]] bool ConfigParseKeyValue(CONFIG_ENTRY& entry, TEXT_SPAN line, bool caseSensitive);

// Shortens the line in place: a line whose first non-blank unit is ';' or
// '#' becomes empty; otherwise, scanning from the first startChar (from the start when
// it is 0 or absent), the first ';' or '#' outside double quotes cuts it.
// Then blanks are trimmed on both ends.
void ConfigStripComment(TEXT_SPAN& line, char16_t startChar);

// True when the source's found version satisfies its expected one (no
// expectation, or equal); otherwise logs why and answers false.
bool ConfigCheckIncludeVersion(const CONFIG_SOURCE& source);

// The decimal value of a version text: leading blanks and a sign accepted,
// reading stops at the first non-digit, 0 without a digit.
int32_t ConfigParseVersion(const char16_t* text, int32_t length);
