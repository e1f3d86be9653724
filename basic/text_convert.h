// Zero-terminated text copies, no-case comparison of wide text and small
// text utilities. The conversions between the text types are in
// basic/text_types.h.
//
// Functions that return new zero-terminated text allocate it with
// AllocMemory; the caller frees it with FreeMemory.
#pragma once

#include "basic/kvstring.h"
#include "basic/text_types.h"

#include <cstddef>
#include <cstdint>

// --- Zero-terminated copies ---
char* StrDup(const char* text);         // null gives null
char16_t* WcsDup(const char16_t* text);  // null gives null
// n units, then a terminator.
char16_t* WcsNDup(const char16_t* text, size_t n);
// The low 8 bits of every unit; null gives null.
char* WideToNarrowDup(const char16_t* text);
// Every byte zero-extended; text must not be null.
char16_t* NarrowToWideDup(const char* text);
char16_t* NarrowToWideNDup(const char* text, size_t n);
// Copy up to the terminator and terminate; return the written terminator.
char* WideToNarrowCopy(const char16_t* text, char* buffer);
char16_t* NarrowToWideCopy(char16_t* buffer, const char* text);
// n low bytes, then a terminator; returns the buffer.
char* WideToNarrowN(const char16_t* text, char* buffer, size_t n);
// Copies at most k - 1 characters and always terminates, with k = size, or
// the limit when it is not 0 and smaller. Size 0 writes nothing.
char* StrNCopy(char* buffer, const char* text, size_t size, size_t limit = 0);
char* StrNCopy2(char* buffer, const char* text, size_t size, size_t limit = 0);
char16_t* WcsNCopy(char16_t* buffer, const char16_t* text, size_t size, size_t limit = 0);
// At most n characters (0: no limit), 'a'..'z' folded to upper case, bytes
// signed; a text that ends first orders first (-1 / 1).
int StrNICompareAscii(const char* a, const char* b, size_t n);
// The first of count units equal to value, or null.
const char16_t* FindWChar16(const char16_t* units, char16_t value, int32_t count);
// Writes count copies of value (count <= 0: none); returns the end.
uint16_t* Fill16(uint16_t* units, uint16_t value, int32_t count);

// Normalises a (start, count) range over total characters in place: a
// negative start or count counts from the end, 0x7FFFFFFF means up to the
// end, and the range is cut to 0..total.
void ClampRange(int32_t& start, int32_t& count, int32_t total);

// Copies the line at the cursor (up to CR, LF or the end) into the buffer of
// size characters, cut to size - 1, and moves the cursor behind the line and
// every following CR and LF. False when the cursor is at the end.
bool ReadTextLine(char* buffer, size_t size, const char*& cursor);
bool ReadTextLineW(char16_t* buffer, size_t size, const char16_t*& cursor);

// --- Markers and replacement ---
// The text with every TEXT_MARKER removed.
WSTRING CopyWithoutMarkers(WSTRING text);
// Every ch of the source replaced by the replacement's text.
WSTRING ReplaceCharWithText(const WSTRING& source, char16_t ch, const WSTRING& replacement);

// --- No-case comparison of wide text ---
// Folds both sides with towlower16; the difference at the first mismatch.
int WcsCompareNoCase(const char16_t* a, const char16_t* b);
// At most n characters, folded with towupper16.
int WcsNCompareNoCase(const char16_t* a, const char16_t* b, size_t n);
