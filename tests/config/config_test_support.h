// Helpers of the configuration tests: texts as streams in each encoding, an
// include opener over named texts, and reads of loaded nodes.
#pragma once

#include "basic/kvstring.h"
#include "config/config_include_opener.h"
#include "filesys/file_stream.h"

#include <map>
#include <string>
#include <vector>

class CONFIG_TEXT_NODE;

namespace config_test {

enum class ENCODING { LATIN1, UTF8_MARK, UTF8_PLAIN, UTF16LE_MARK, UTF16LE_PLAIN, UTF16BE_MARK };

// The text (UTF-16) as the bytes of a file in that encoding. LATIN1 keeps
// the low 8 bits of every unit; the UTF-8 forms encode each unit.
std::string Encode(const std::u16string& text, ENCODING encoding);
// A read-only memory stream over the bytes; the caller owns it.
FILE_STREAM* MakeStream(const std::string& bytes);

// Opens named byte texts; records every path asked for and counts the
// streams it handed out.
class MAP_OPENER : public CONFIG_INCLUDE_OPENER {
public:
    void Add(const std::u16string& path, const std::string& bytes) { files_[path] = bytes; }
    FILE_STREAM* Open(const WSTRING& path) override;

    std::vector<std::u16string> asked;
    int opened = 0;

private:
    std::map<std::u16string, std::string> files_;
};

// Loads bytes into a fresh root with the detected encoding.
bool LoadBytes(CONFIG_TEXT_NODE& root, const std::string& bytes, CONFIG_INCLUDE_OPENER* opener = nullptr,
               const std::u16string& path = u"main.ini");
// A Latin-1/ASCII text given as UTF-8 source literal, loaded as 8-bit text.
bool LoadText(CONFIG_TEXT_NODE& root, const std::string& text, CONFIG_INCLUDE_OPENER* opener = nullptr);

// The value of a key in a node (section "" is the root), or "<none>".
std::u16string Value(CONFIG_TEXT_NODE& root, const std::u16string& section, const std::u16string& key);
// The keys of a node in their present order, joined by ','.
std::u16string Keys(const CONFIG_TEXT_NODE& node);
// The section names, joined by ','.
std::u16string Sections(const CONFIG_TEXT_NODE& root);

std::u16string U16(const WSTRING& text);
WSTRING W(const std::u16string& text);
// For messages of failed expectations.
std::string Narrow(const std::u16string& text);

}  // namespace config_test
