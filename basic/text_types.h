// Conversions between the program's text types: WSTRING (UTF-16, the type
// at the framework's interfaces), CSTRING holding UTF-8 or narrow (Latin-1)
// text, and std::u16string / std::string for code that talks to a library
// wanting them.
//
// One rule for NUL in every conversion here: text ends at its first NUL.
// Nothing behind an embedded NUL crosses a conversion, in either direction.
// Standard strings in give standard strings out; the other overloads give
// the framework's strings.
#pragma once

#include "basic/kvstring.h"

#include <cstdint>
#include <string>

// The program's in-text marker: the UTF-8 encoder drops it.
inline constexpr char16_t TEXT_MARKER = 0x109F;

// --- Same encoding, other type ---
std::u16string ToStd(const WSTRING& text);
std::string ToStd(const CSTRING& text);
WSTRING FromStd(const std::u16string& text);
CSTRING FromStd(const std::string& text);

// --- Narrow (Latin-1) ---
// Every byte zero-extended; a null text is empty.
WSTRING WidenLatin1(const char* text);
WSTRING WidenLatin1(const CSTRING& text);
std::u16string WidenLatin1(const std::string& text);
// The low 8 bits of every unit.
CSTRING WideToLatin1(const char16_t* text);
CSTRING WideToLatin1(const WSTRING& text);
std::string WideToLatin1(const std::u16string& text);

// --- UTF-8 ---
// Decodes UTF-8 of count bytes; undecodable bytes become Latin-1
// characters, four-byte forms are not decoded.
WSTRING Utf8ToWString(const char* text, int32_t count);
// Encodes count units as UTF-8, each unit on its own (a surrogate, paired
// or not, gives three bytes), TEXT_MARKER dropped.
CSTRING WideToUtf8N(const char16_t* text, int32_t count);
CSTRING WideToUtf8(const char16_t* text);
CSTRING WideToUtf8(const WSTRING& text);
std::string WideToUtf8(const std::u16string& text);
