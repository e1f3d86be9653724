// Condition texts: the small boolean language of bindings ("a & b | c",
// "!flag", "count >= 3", "name = \"abc\"", "+count", "$n = 2"), compiled
// straight into expression cells: comparison, not, and, or over model
// pointers and constants. "&" binds tighter than "|"; there are no
// parentheses. Models are looked up once, when the text is compiled; the
// interpreter then reads (and a binding watches) them like any expression.
#pragma once

#include <cstdint>

class VARIANT_ARRAY;
class NAMESPACE_OWNER;

// Appends the cells of the condition (a zero-terminated narrow text; null
// counts as empty) to `cells`. Always succeeds: an operand that names no
// model becomes a constant (0, the empty text, or nil for a flag). "$i"
// and "$n" read the current list item's index ("index" in the active scope
// frames) now, as the index and the index plus 1.
void CompileConditionText(const char* text, VARIANT_ARRAY& cells);

// The jumps of the and/or cells from `first` to the end: an or skips every
// cell after it, an and the cells up to the next or.
void FixConditionJumps(VARIANT_ARRAY& cells, int32_t first);
