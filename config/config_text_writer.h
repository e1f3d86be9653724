// Writing configuration text: the text of one entry, and the bytes of text
// in the encoding a file is saved in (the codes of basic/stream_encoding.h).
// CONFIG_TEXT_NODE::Write builds on these.
//
//   code 3 UTF-16 little-endian, mark FF FE
//   code 2 UTF-16 big-endian, mark FE FF
//   code 1 UTF-8 (each unit on its own), mark EF BB BF
//   code 0 the low 8 bits of every unit, no mark
#pragma once

#include <cstdint>
#include <string>

#include "basic/kvstring.h"

struct CONFIG_ENTRY;

// key="value" with the value escaped (ConfigEscapeValue), so that the
// reader takes the text between the quotes back unchanged.
void ConfigFormatEntry(const CONFIG_ENTRY& entry, WSTRING& out);

// Appends the byte-order mark of the encoding (nothing for 8-bit text).
void AppendEncodingMark(std::string& bytes, int encoding);
// Appends count units of text in the encoding.
void AppendEncodedText(std::string& bytes, const char16_t* text, int32_t count, int encoding);
