// Description texts: each id names a template and a list of parameters;
// the text is the template with every parameter name replaced by its
// translated value.
//
// Description files (".dsc", UTF-16, read with the wide line reader) hold
// one description per line: "id;template;name|key;name|key...". Lines are
// trimmed of blanks and split at ";" with empty parts dropped; the value of
// a parameter is the translation of its key. An id met again keeps its
// entry: the template is replaced and the new parameters are appended.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

class FILE_STREAM;

struct DESCRIPTION {
    std::u16string templateName;
    std::vector<std::pair<std::u16string, std::u16string>> parameters;
};

typedef std::map<std::u16string, DESCRIPTION> DESCRIPTION_TABLE;

// Enters one line; bad lines ("skipping description line: %s") and bad
// parameters ("skipping description parameter: %s") are logged at level 2
// on "power" and skipped.
void ReadDescriptionLine(const std::u16string& line, DESCRIPTION_TABLE& table);
// Every line of the stream until its end or a read error.
void ReadDescriptionFile(FILE_STREAM& stream, DESCRIPTION_TABLE& table);
// A template file's text: after the bytes FF FE UTF-16 little-endian (an
// odd last byte dropped), else one character per byte.
std::u16string DecodeDescriptionTemplate(const uint8_t* bytes, size_t size);
// Every parameter in order replaces every occurrence of its name in the
// text; empty names replace nothing.
std::u16string ExpandDescription(std::u16string text, const DESCRIPTION& description);
// Whether the template name may be joined to the template folder: not
// absolute, no drive and no ".." component.
bool IsSafeTemplateName(const std::u16string& name);
