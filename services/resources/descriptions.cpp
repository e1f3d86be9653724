/*
 * Turns lines of description files into table entries and template bytes into finished text.
 * ReadDescriptionFile hands the lines it reads to ReadDescriptionLine, which splits them and
 * stores the parameter values already translated. Later DecodeDescriptionTemplate makes text of
 * the template's bytes, and ExpandDescription fills in the stored values without translating
 * again.
 */
#include "services/resources/descriptions.h"

#include "basic/debug_logger.h"
#include "basic/kvstring.h"
#include "basic/outside_path.h"
#include "basic/text_types.h"
#include "databind/localization/localization.h"
#include "filesys/file_stream.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string Trim(const std::u16string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::u16string Translated(const std::u16string& key) {
    const std::string narrow = WideToLatin1(key);
    return TranslateKey(narrow.c_str());
}

}  // namespace

void ReadDescriptionLine(const std::u16string& raw, DESCRIPTION_TABLE& table) {
    const std::u16string line = Trim(raw);
    if (line.empty()) return;
    std::vector<std::u16string> parts;
    size_t start = 0;
    while (start <= line.size()) {
        size_t semicolon = line.find(u';', start);
        if (semicolon == std::u16string::npos) semicolon = line.size();
        // Only the whole line was trimmed, so blanks beside an inner semicolon stay in the id and
        // template name. Dropping empty parts moves later ones up: "a;;b" makes b the template.
        if (semicolon > start) parts.push_back(line.substr(start, semicolon - start));
        start = semicolon + 1;
    }
    if (parts.size() < 2) {
        LOG(power, 2, "skipping description line: %s", WideToLatin1(line).c_str());
        return;
    }
    DESCRIPTION& description = table[parts[0]];
    description.templateName = parts[1];
    for (size_t i = 2; i < parts.size(); ++i) {
        const size_t bar = parts[i].find(u'|');
        if (bar == std::u16string::npos) {
            LOG(power, 2, "skipping description parameter: %s", WideToLatin1(parts[i]).c_str());
            continue;
        }
        // Splits at the first bar: "n|k|x" gives the name n and the key k|x.
        description.parameters.emplace_back(Trim(parts[i].substr(0, bar)), Translated(Trim(parts[i].substr(bar + 1))));
    }
}

void ReadDescriptionFile(FILE_STREAM& stream, DESCRIPTION_TABLE& table) {
    WSTRING line;
    while (stream.ReadLineW(line) >= 0) {
        const char16_t* text = line.GetText();
        // Null text becomes an empty line, which ReadDescriptionLine ignores; building a string
        // from null would be undefined.
        ReadDescriptionLine(text ? std::u16string(text, static_cast<size_t>(line.GetLength())) : std::u16string(),
                            table);
    }
}

std::u16string DecodeDescriptionTemplate(const uint8_t* bytes, size_t size) {
    std::u16string text;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        // The low byte comes first: FF FE 41 00 42 gives the one character 0x41, as 42 has no
        // partner.
        for (size_t i = 2; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        return text;
    }
    text.reserve(size);
    for (size_t i = 0; i < size; ++i) text.push_back(bytes[i]);
    return text;
}

std::u16string ExpandDescription(std::u16string text, const DESCRIPTION& description) {
    for (const auto& parameter : description.parameters) {
        const std::u16string& name = parameter.first;
        const std::u16string& value = parameter.second;
        // An empty name would be found at every position, and the loop below would never end.
        if (name.empty()) continue;
        size_t at = text.find(name);
        while (at != std::u16string::npos) {
            text.replace(at, name.size(), value);
            // Goes on behind the inserted value, so a value that holds its own name cannot loop:
            // replacing x by xx in "axb" gives "axxb" and searches on from 3. Later parameters do
            // search inserted values.
            at = text.find(name, at + value.size());
        }
    }
    return text;
}

bool IsSafeTemplateName(const std::u16string& name) {
    return IsSafeRelativePath(WSTRING::ConstructFromChars(name.data(), static_cast<int32_t>(name.size())));
}
