/*
 * Turns test texts into byte streams, loads them into configuration nodes and gives the nodes'
 * content back as plain UTF-16 strings. A text passes through Encode when its encoding matters,
 * then MakeStream, and LoadBytes detects the encoding before it loads. Included texts take the
 * same way through MAP_OPENER. The reading helpers return marker texts for what is absent, so a
 * test can expect absence with a simple comparison.
 */
#include "tests/config/config_test_support.h"

#include "basic/memory.h"
#include "basic/stream_encoding.h"
#include "basic/text_convert.h"
#include "config/config_text_node.h"
#include "filesys/memory_image_stream.h"

#include <cstring>

namespace config_test {

namespace {

// Units are encoded one by one, without joining surrogate pairs. U+4E2D takes the last branch and
// gives E4 B8 AD.
void AppendUtf8(std::string& out, char16_t unit) {
    if (unit < 0x80) {
        out += char(unit);
    } else if (unit < 0x800) {
        out += char(0xC0 | (unit >> 6));
        out += char(0x80 | (unit & 0x3F));
    } else {
        out += char(0xE0 | (unit >> 12));
        out += char(0x80 | ((unit >> 6) & 0x3F));
        out += char(0x80 | (unit & 0x3F));
    }
}

}  // namespace

std::string Encode(const std::u16string& text, ENCODING encoding) {
    std::string out;
    switch (encoding) {
    case ENCODING::LATIN1:
        for (char16_t unit : text) out += char(unit & 0xFF);
        break;
    case ENCODING::UTF8_MARK:
        // The mark is set first and the case then runs on into the plain form, so the two forms
        // differ in the mark alone.
        out = "\xEF\xBB\xBF";
        [[fallthrough]];
    case ENCODING::UTF8_PLAIN:
        for (char16_t unit : text) AppendUtf8(out, unit);
        break;
    case ENCODING::UTF16LE_MARK:
        out = "\xFF\xFE";
        [[fallthrough]];
    case ENCODING::UTF16LE_PLAIN:
        for (char16_t unit : text) {
            out += char(unit & 0xFF);
            out += char(unit >> 8);
        }
        break;
    case ENCODING::UTF16BE_MARK:
        out = "\xFE\xFF";
        for (char16_t unit : text) {
            out += char(unit >> 8);
            out += char(unit & 0xFF);
        }
        break;
    }
    return out;
}

FILE_STREAM* MakeStream(const std::string& bytes) {
    // The extra byte keeps the request above zero for an empty text. The stream is told the true
    // size, so that byte is not part of the content.
    uint8_t* data = static_cast<uint8_t*>(AllocMemory(bytes.size() + 1));
    std::memcpy(data, bytes.data(), bytes.size());
    return new MEMORY_IMAGE_STREAM(data, static_cast<int64_t>(bytes.size()));
}

FILE_STREAM* MAP_OPENER::Open(const WSTRING& path) {
    const std::u16string name = U16(path);
    // Recorded before the lookup, so failed requests are listed too, while opened counts only the
    // texts found. The lookup is exact, case and blanks included.
    asked.push_back(name);
    const auto found = files_.find(name);
    if (found == files_.end()) return nullptr;
    ++opened;
    return MakeStream(found->second);
}

bool LoadBytes(CONFIG_TEXT_NODE& root, const std::string& bytes, CONFIG_INCLUDE_OPENER* opener,
               const std::u16string& path) {
    FILE_STREAM* stream = MakeStream(bytes);
    const int encoding = DetectStreamEncoding(*stream);
    // The -1 stands where an included text has its expected version; with it a top-level text
    // without a version line loads without a message.
    const bool result = root.Load(*stream, encoding, opener, -1, W(path));
    delete stream;
    return result;
}

bool LoadText(CONFIG_TEXT_NODE& root, const std::string& text, CONFIG_INCLUDE_OPENER* opener) {
    return LoadBytes(root, text, opener);
}

std::u16string Value(CONFIG_TEXT_NODE& root, const std::u16string& section, const std::u16string& key) {
    CONFIG_TEXT_NODE* node = section.empty() ? &root : root.GetChild(W(section));
    // A missing section and a missing key give different markers, so a failed expectation tells
    // which of the two was absent.
    if (node == nullptr) return u"<no section>";
    const CONFIG_ENTRY* entry = node->FindEntry(W(key));
    return entry != nullptr ? U16(entry->value.ToWString()) : u"<none>";
}

std::u16string Keys(const CONFIG_TEXT_NODE& node) {
    std::u16string all;
    for (int32_t i = 0; i < node.GetEntryCount(); ++i) {
        // Repeated keys are listed each time they occur, which lets a test see duplicates and
        // their order.
        if (i > 0) all += u',';
        all += U16(node.GetEntry(i).key.ToWString());
    }
    return all;
}

std::u16string Sections(const CONFIG_TEXT_NODE& root) {
    std::u16string all;
    for (const auto& child : root.GetChildren()) {
        if (!all.empty()) all += u',';
        all += U16(child.first);
    }
    return all;
}

std::u16string U16(const WSTRING& text) {
    // Built from the length and not up to a terminator, so a zero unit inside the text would be
    // kept and compared.
    return std::u16string(text.GetText(), static_cast<size_t>(text.GetLength()));
}

WSTRING W(const std::u16string& text) {
    return WSTRING::ConstructFromChars(text.data(), static_cast<int32_t>(text.size()));
}

std::string Narrow(const std::u16string& text) {
    const CSTRING utf8 = WideToUtf8N(text.data(), static_cast<int32_t>(text.size()));
    return std::string(utf8.GetText(), static_cast<size_t>(utf8.GetLength()));
}

}  // namespace config_test
