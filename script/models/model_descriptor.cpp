/*
 * Turns value kinds into constructor names for the descriptors, and call parameter declarations
 * into integer codes. The two parts share no state. ParseCallParameter splits off at most two
 * words and looks both up with FindWord, so type and direction follow the same case rule.
 */
#include "script/models/model_descriptor.h"

#include <cstring>
#include <string>

const char* ValueDescriptorTypeText(int32_t kind) {
    // Indexed by kind, so the order must follow the MODEL_KIND values from BOOL to GCOOR.
    static const char* const names[] = {"BOOL_MODEL()",     "INT_MODEL()",  "QWORD_MODEL()",    "DOUBLE_MODEL()",
                                        "CSTRING_MODEL()",  "WSTRING_MODEL()", "DATE_MODEL()",  "DATETIME_MODEL()",
                                        "TIME_MODEL()",     "TIMESPAN_MODEL()", "GCOOR_MODEL()"};
    if (kind < MODEL_KIND_BOOL || kind > MODEL_KIND_GCOOR) return "";
    return names[kind - MODEL_KIND_BOOL];
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The index of the word among the names (without regard to ASCII case), or -1.
int32_t FindWord(const std::string& word, const char* const* names, int32_t count) {
    // Only the word is folded to lower case, so the names must be written in lower case.
    for (int32_t i = 0; i < count; ++i) {
        const size_t n = std::strlen(names[i]);
        if (n != word.size()) continue;
        bool equal = true;
        for (size_t k = 0; k < n && equal; ++k) {
            char c = word[k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            equal = c == names[i][k];
        }
        if (equal) return i;
    }
    return -1;
}

}  // namespace

int32_t ParseCallParameter(const char* text, int32_t length) {
    std::vector<std::string> words;
    int32_t i = 0;
    while (i < length && words.size() < 2) {
        while (i < length && IsBlank(text[i])) ++i;
        const int32_t start = i;
        while (i < length && !IsBlank(text[i])) ++i;
        if (i > start) words.emplace_back(text + start, static_cast<size_t>(i - start));
    }
    if (words.empty()) return -1;
    static const char* const types[] = {"boolean", "bool", "integer", "int",    "string", "str", "cstr",
                                        "wstring", "wstr", "double",  "qword",  "time",   "date", "timespan"};
    // Parallel to types; aliases share a code, as "string", "str" and "cstr" all give 2.
    static const int32_t typeCodes[] = {0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 5, 6, 7, 8};
    const int32_t type = FindWord(words[0], types, 14);
    if (type < 0) return -1;
    int32_t direction = 1;
    if (words.size() > 1) {
        static const char* const directions[] = {"in", "out", "inout"};
        const int32_t found = FindWord(words[1], directions, 3);
        if (found < 0) return -1;
        direction = found + 1;
    }
    // "str out" gives 2 + 256 * 2 = 514; without a direction "in" is assumed, so "int" gives 1 +
    // 256 = 257.
    return typeCodes[type] + 256 * direction;
}
