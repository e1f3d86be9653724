/*
 * Parses configuration text one section at a time from a stack of open sources. ConfigFileParse
 * reads lines from the top source, pushes an included text so that its lines come next, and pops a
 * source that has ended. Key lines become entries of the given node, and a section header ends the
 * call with the stack kept, so the next call carries on behind it. Lines are edited in place, and
 * entries refer to spans of that same text, which must therefore outlive them.
 */
#include "config/config_reader.h"

#include "basic/char_case.h"
#include "basic/debug_logger.h"
#include "basic/string_format.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "config/config_escapes.h"
#include "config/config_include_opener.h"
#include "config/config_text_node.h"
#include "filesys/file_stream.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

namespace {

constexpr char16_t INCLUDE_PREFIX[] = u"!include:";
constexpr char16_t VERSION_PREFIX[] = u"!version:";
// Both prefixes are nine units long, and the offsets used after a match rely on it; a prefix of
// another length needs its own constant.
constexpr int32_t PREFIX_LENGTH = 9;

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n'; }

// The length test keeps the comparison inside the line. The match is exact and starts at the first
// unit, so an indented or upper-case directive is not recognised.
bool StartsWithPrefix(const TEXT_SPAN& line, const char16_t* prefix) {
    return line.length >= PREFIX_LENGTH &&
           std::memcmp(line.text, prefix, PREFIX_LENGTH * sizeof(char16_t)) == 0;
}

WSTRING SpanText(const char16_t* text, int32_t length) { return WSTRING::ConstructFromChars(text, length); }

// The line with each unit cut to its low 8 bits, as the key-line messages
// show it.
WSTRING LowBytesText(const TEXT_SPAN& line) {
    WSTRING text = WSTRING::ConstructBuffer(line.length);
    char16_t* out = text.GetBuffer(line.length);
    for (int32_t i = 0; i < line.length; ++i) out[i] = char16_t(line.text[i] & 0xFF);
    text.ReleaseBuffer(line.length);
    return text;
}

// Messages are made as wide text and logged as UTF-8.
void LogReleaseCheck(const WSTRING& message) {
    // Leaves before the conversion to UTF-8 when logging is off.
    if (!DEBUG_LOGGER::IsEnabled()) return;
    const CSTRING utf8 = WideToUtf8N(message.GetText(), message.GetLength());
    LOG(releasecheck, 1, "%s", utf8.GetText());
}

// Texts and numbers joined without a fixed-size buffer, so that long paths
// and lines reach the log whole.
WSTRING Join(std::initializer_list<WSTRING> parts) {
    WSTRING all;
    for (const WSTRING& part : parts) all.AppendChars(part.GetText(), part.GetLength());
    return all;
}

WSTRING Lit(const char16_t* text) { return WSTRING::ConstructLiteral(text); }
WSTRING Number(int64_t value) { return FormatWString(u"%I64d", value); }

void TrimBlanks(TEXT_SPAN& span) {
    while (span.length > 0 && IsBlank(span.text[0])) {
        ++span.text;
        --span.length;
    }
    while (span.length > 0 && IsBlank(span.text[span.length - 1])) --span.length;
}

bool IsPathOnStack(const CONFIG_SOURCE_STACK& stack, const WSTRING& path) {
    // Only sources still open are compared, so a file may be included twice in a row but not from
    // within itself. Sources without a path never match.
    for (const auto& source : stack) {
        if (!source->GetPath().IsEmpty() && ComparePathsNoCase(source->GetPath(), path) == 0) return true;
    }
    return false;
}

void LogSkippedInclude(const WSTRING& path, uint32_t line, const char16_t* reason) {
    LogReleaseCheck(Join({Lit(u"Include of "), path, Lit(u" skipped at line "), Number(line), Lit(u": "),
                          Lit(reason)}));
}

// An include line: opens the named text and pushes it, or logs why not.
void HandleInclude(CONFIG_TEXT_NODE& node, CONFIG_SOURCE_STACK& stack, TEXT_SPAN line,
                   CONFIG_INCLUDE_OPENER* opener) {
    // The prefix survives this step, as it holds no comment sign and ends in a non-blank, so the
    // remaining length cannot go below zero.
    ConfigStripComment(line, 0);
    const char16_t* rest = line.text + PREFIX_LENGTH;
    const int32_t restLength = line.length - PREFIX_LENGTH;
    // The last comma separates the version, so a path may contain commas: "a,b.ini,3" gives the
    // path "a,b.ini" and version 3.
    int32_t comma = restLength - 1;
    while (comma >= 0 && rest[comma] != u',') --comma;
    WSTRING path;
    // With -1, ConfigCheckIncludeVersion accepts whatever version the text has.
    int32_t expected = -1;
    if (comma >= 0) {
        path = SpanText(rest, comma);
        expected = ConfigParseVersion(rest + comma + 1, restLength - comma - 1);
    } else {
        path = SpanText(rest, restLength);
        LogReleaseCheck(Join({Lit(u"Include of "), path, Lit(u" does not contain expected version number.")}));
    }
    CONFIG_SOURCE& including = *stack.back();
    // The stack also holds the outermost text, so that text plus CONFIG_MAX_INCLUDE_DEPTH nested
    // includes can be open at once.
    if (static_cast<int32_t>(stack.size()) > CONFIG_MAX_INCLUDE_DEPTH) {
        LogSkippedInclude(path, including.GetLineCount(), u"includes nest too deep.");
        return;
    }
    if (IsPathOnStack(stack, path)) {
        LogSkippedInclude(path, including.GetLineCount(), u"the file is already being read.");
        return;
    }
    std::unique_ptr<FILE_STREAM> stream(opener != nullptr ? opener->Open(path) : nullptr);
    if (stream == nullptr) {
        LogReleaseCheck(Join({Lit(u"File '"), path, Lit(u"' does not exists. Tried to include at line "),
                              Number(including.GetLineCount())}));
        return;
    }
    stack.push_back(CONFIG_SOURCE::OpenDetected(std::move(stream), expected, path, node));
}

}  // namespace

// Reads an optional sign and leading digits and ignores what follows: " -12abc" gives -12. Text
// without digits gives 0, not -1, so an include line ending in a comma expects version 0.
int32_t ConfigParseVersion(const char16_t* text, int32_t length) {
    int32_t i = 0;
    while (i < length && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < length && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Saturates instead of overflowing.
        if (value <= INT32_MAX) value = value * 10 + (text[i] - u'0');
    }
    if (negative) value = -value;
    // The loop stops adding digits once the value exceeds the 32-bit range, so 64 bits suffice.
    // For "99999999999" it stops at 9999999999, which becomes 2147483647 here.
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<int32_t>(value);
}

// Cuts the line at the first unquoted ';' or '#' and trims blanks at both ends. Only the span
// changes, not the text, and a blank or comment line comes back with length 0.
void ConfigStripComment(TEXT_SPAN& line, char16_t startChar) {
    // A line whose first non-blank unit is ';' or '#' is a comment, also
    // when an '=' follows.
    int32_t first = 0;
    while (first < line.length && IsBlank(line.text[first])) ++first;
    if (first == line.length || line.text[first] == u';' || line.text[first] == u'#') {
        line.length = 0;
        return;
    }
    int32_t start = 0;
    // Searching from startChar protects comment signs in the key. With '=', the line
    // a#b="x;y";note becomes a#b="x;y". If startChar is missing, the search covers the whole line.
    if (startChar != 0) {
        while (start < line.length && line.text[start] != startChar) ++start;
        if (start == line.length) start = 0;
    }
    bool quoted = false;
    for (int32_t i = start; i < line.length; ++i) {
        const char16_t unit = line.text[i];
        if (unit == u'"') {
            quoted = !quoted;
        } else if (!quoted && (unit == u';' || unit == u'#')) {
            line.length = i;
            break;
        }
    }
    TrimBlanks(line);
}

bool ConfigParseKeyValue(CONFIG_ENTRY& entry, TEXT_SPAN line, bool caseSensitive) {
    // The first '=' splits the line, so "a=b=c" has the key "a" and the value "b=c". The edge
    // checks below expect a line already trimmed by ConfigStripComment.
    int32_t equals = 0;
    while (equals < line.length && line.text[equals] != u'=') ++equals;
    const char16_t* reason = nullptr;
    if (equals == line.length) reason = u"config line missing '=': ";
    else if (equals == 0) reason = u"config line missing key: ";
    else if (equals == line.length - 1) reason = u"missing value after '=' in config line: ";
    if (reason != nullptr) {
        LogReleaseCheck(Join({Lit(reason), LowBytesText(line)}));
        // The entry is still untouched here; the caller has to remove it.
        return false;
    }

    int32_t keyLength = equals;
    while (keyLength > 0 && IsBlank(line.text[keyLength - 1])) --keyLength;
    if (!caseSensitive) {
        for (int32_t i = 0; i < keyLength; ++i) line.text[i] = ToLowerChar(line.text[i]);
    }
    entry.key.SetSpan(line.text, keyLength);

    TEXT_SPAN value{line.text + equals + 1, line.length - equals - 1};
    while (value.length > 0 && IsBlank(value.text[0])) {
        ++value.text;
        --value.length;
    }
    // One surrounding pair of quotes is dropped after trimming, so blanks inside the quotes
    // survive. The length test keeps a lone quote from counting as both ends.
    if (value.length >= 2 && value.text[0] == u'"' && value.text[value.length - 1] == u'"') {
        ++value.text;
        value.length -= 2;
    }
    ConfigUnescapeValue(GetConfigEscapes(), value);
    entry.value.SetSpan(value.text, value.length);
    return true;
}

// ConfigFileParse ignores the answer, so a mismatch is only logged and the text is still used.
// Expected 3 with found 2 logs both numbers, while a found version of -1 counts as no version
// line.
bool ConfigCheckIncludeVersion(const CONFIG_SOURCE& source) {
    const int32_t expected = source.GetExpectedVersion();
    const int32_t found = source.GetFoundVersion();
    if (expected == -1 || expected == found) return true;
    const WSTRING name = source.GetPath().IsEmpty() ? Lit(u"An ini file") : source.GetPath();
    if (found == -1) {
        LogReleaseCheck(Join({Lit(u" Since there's no version info in "), name,
                              Lit(u", which is included by another ini file, please fix it by adding the "
                                  u"following line:'!version:0'")}));
    } else {
        LogReleaseCheck(Join({name, Lit(u" is included by another ini file, but it's version ("), Number(found),
                              Lit(u") does not match expected version ("), Number(expected), Lit(u").")}));
    }
    return false;
}

// Returns false if any key line in this stretch failed, though reading goes on after it. The
// caller can tell the end of all text by the empty stack, not by an empty name, since "[]" also
// yields one.
bool ConfigFileParse(CONFIG_TEXT_NODE& node, CONFIG_SOURCE_STACK& stack, WSTRING& name,
                     CONFIG_INCLUDE_OPENER* opener) {
    name.Clear();
    bool result = true;
    while (!stack.empty()) {
        CONFIG_SOURCE& source = *stack.back();
        TEXT_SPAN line{nullptr, 0};
        if (!source.ReadLine(line)) {
            // Checking at the end as well catches an included text that never had a version line.
            ConfigCheckIncludeVersion(source);
            // Freeing the source destroys a stream it got from the opener;
            // the text below continues after its include line.
            stack.pop_back();
            continue;
        }
        if (StartsWithPrefix(line, INCLUDE_PREFIX)) {
            HandleInclude(node, stack, line, opener);
            continue;
        }
        if (StartsWithPrefix(line, VERSION_PREFIX)) {
            source.SetFoundVersion(ConfigParseVersion(line.text + PREFIX_LENGTH, line.length - PREFIX_LENGTH));
            ConfigCheckIncludeVersion(source);
            continue;
        }
        int32_t first = 0;
        while (first < line.length && IsBlank(line.text[first])) ++first;
        if (first < line.length && line.text[first] == u'[') {
            ConfigStripComment(line, 0);
            // A line without a closing ']' at its end falls through to the key handling: "[a]=b"
            // becomes the key "[a]" with the value "b".
            if (line.length > 0 && line.text[line.length - 1] == u']') {
                TEXT_SPAN inner{line.text + 1, line.length - 2};
                if (inner.length < 0) inner.length = 0;
                TrimBlanks(inner);
                name = SpanText(inner.text, inner.length);
                if (!node.IsCaseSensitive()) name.MakeLower();
                // Set on both ways out, so the node is marked whether a header or the end of the
                // text closes its keys.
                node.SetNeedsSorting();
                return result;
            }
        }
        ConfigStripComment(line, u'=');
        if (line.length == 0) continue;
        CONFIG_ENTRY& entry = node.AppendEntry();
        if (!ConfigParseKeyValue(entry, line, node.IsCaseSensitive())) {
            LogReleaseCheck(Join({Lit(u"Parse attribute failed! File: "), source.GetPath(), Lit(u" Line: "),
                                  Number(source.GetLineCount())}));
            LogReleaseCheck(Join({Lit(u" +"), SpanText(line.text, line.length), Lit(u"+")}));
            result = false;
            // Takes back the entry appended above, so no empty entry stays in the node.
            node.RemoveLastEntry();
        }
    }
    node.SetNeedsSorting();
    return result;
}
