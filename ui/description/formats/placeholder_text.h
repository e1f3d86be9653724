// Reading a combined text from a text with placeholders.
//
//   "Speed $speed:nav.speed$ now"   literal pieces and a placeholder
//   "100$$"                         "$$" is one dollar sign
//   "a$|b"                          "$|" only separates two pieces
//
// The whole text is first looked up as a key of the language texts (a miss
// is reported); a translation is read instead, and nothing in it is
// translated again. Otherwise, with `translatePieces`, every literal piece
// is translated on its own and the placeholders' default texts too.
// A placeholder whose model is missing leaves its place empty.
#pragma once

#include "basic/kvstring.h"

class COMBINED_TEXT;

// Fills an empty container. False when a "$" has no closing "$": what was
// read so far stays in the container, which the caller then discards.
[[nodiscard]] bool ParsePlaceholderText(COMBINED_TEXT& container, const WSTRING& text, bool translatePieces);
