/*
 * Turns a node and its children into configuration text, collected in one byte string and handed
 * to the stream in a single write. Each entry is escaped, formatted as a line and then encoded, so
 * encoding is the last step for all text. Write adds no byte-order mark; a caller that wants one
 * gets it from AppendEncodingMark.
 */
#include "config/config_text_writer.h"

#include "basic/stream_encoding.h"
#include "basic/text_convert.h"
#include "config/config_escapes.h"
#include "config/config_text_node.h"
#include "config/save_filter.h"
#include "filesys/stream_sink.h"

namespace {

// Has no terminating zero, so its length of 2 is passed along.
const char16_t CRLF[] = {u'\r', u'\n'};

void AppendLine(std::string& bytes, const WSTRING& text, int encoding) {
    AppendEncodedText(bytes, text.GetText(), text.GetLength(), encoding);
    AppendEncodedText(bytes, CRLF, 2, encoding);
}

}  // namespace

void ConfigFormatEntry(const CONFIG_ENTRY& entry, WSTRING& out) {
    WSTRING value = entry.value.ToWString();
    // Only the value is escaped; the key is written as stored. Key port with value 80 gives
    // port="80".
    ConfigEscapeValue(GetConfigEscapes(), value);
    out = entry.key.ToWString();
    out.AppendCStr(u"=\"");
    out.AppendChars(value.GetText(), value.GetLength());
    out.AppendChar(u'"');
}

void AppendEncodingMark(std::string& bytes, int encoding) {
    switch (encoding) {
        case STREAM_ENCODING_UTF16LE: bytes.append("\xFF\xFE", 2); break;
        case STREAM_ENCODING_UTF16BE: bytes.append("\xFE\xFF", 2); break;
        case STREAM_ENCODING_UTF8: bytes.append("\xEF\xBB\xBF", 3); break;
        default: break;
    }
}

void AppendEncodedText(std::string& bytes, const char16_t* text, int32_t count, int encoding) {
    switch (encoding) {
        case STREAM_ENCODING_UTF16LE:
            // U+20AC becomes AC 20 here, 20 AC in big-endian, and the single byte AC in the 8-bit
            // case, which loses the upper half.
            for (int32_t i = 0; i < count; ++i) {
                bytes.push_back(static_cast<char>(text[i] & 0xFF));
                bytes.push_back(static_cast<char>(text[i] >> 8));
            }
            break;
        case STREAM_ENCODING_UTF16BE:
            for (int32_t i = 0; i < count; ++i) {
                bytes.push_back(static_cast<char>(text[i] >> 8));
                bytes.push_back(static_cast<char>(text[i] & 0xFF));
            }
            break;
        case STREAM_ENCODING_UTF8: {
            const CSTRING utf8 = WideToUtf8N(text, count);
            bytes.append(utf8.GetText(), static_cast<size_t>(utf8.GetLength()));
            break;
        }
        default:
            for (int32_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(text[i] & 0xFF));
            break;
    }
}

void CONFIG_TEXT_NODE::AppendText(std::string& bytes, int encoding) const {
    if (entries_.empty() && children_.empty()) return;
    const SAVE_FILTER* filter = SAVE_FILTER::Get();
    if (filter && filter->GetMode() == SAVE_FILTER::EXCLUDE_ALL) return;
    // The header waits for the first entry that passes the filter, so a section with none leaves
    // no header. A node without a name counts as having its header already.
    bool headerWritten = name_.IsEmpty();
    for (const CONFIG_ENTRY& entry : entries_) {
        if (filter && !filter->Passes(name_, entry.key.ToWString())) continue;
        if (!headerWritten) {
            WSTRING header = WSTRING::ConstructLiteral(u"[");
            header.AppendChars(name_.GetText(), name_.GetLength());
            header.AppendChar(u']');
            AppendEncodedText(bytes, CRLF, 2, encoding);
            AppendLine(bytes, header, encoding);
            headerWritten = true;
        }
        WSTRING line;
        ConfigFormatEntry(entry, line);
        AppendLine(bytes, line, encoding);
    }
    // Children must follow the node's own entries: a key line after a child's header would be read
    // back into that child. Each header carries just the child's own name, without its parents.
    for (const auto& child : children_) child.second->AppendText(bytes, encoding);
}

void CONFIG_TEXT_NODE::Write(STREAM_SINK& stream, int encoding) const {
    std::string bytes;
    AppendText(bytes, encoding);
    if (!bytes.empty()) stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}
