/*
 * Fills patterns with typed arguments: PositionalFormat parses the pattern first so that
 * conversions can pick arguments by number, while SequentialFormat hands them out in order.
 */
#include "databind/localization/positional_format.h"

#include "basic/checked_format.h"
#include "basic/indexed_format.h"

std::u16string PositionalFormat(const char16_t* pattern, std::initializer_list<FORMAT_ARG> args) {
    if (pattern == nullptr) return std::u16string();
    int32_t count = static_cast<int32_t>(args.size());
    // Arguments past the tenth are ignored, so "%11$d" refers outside the count and adds nothing.
    if (count > POSITIONAL_FORMAT_MAX_ARGUMENTS) count = POSITIONAL_FORMAT_MAX_ARGUMENTS;
    return BuildIndexedFormat(pattern, ParseIndexedFormat(pattern), args.begin(), count);
}

std::u16string PositionalFormat(const std::u16string& pattern, std::initializer_list<FORMAT_ARG> args) {
    return PositionalFormat(pattern.c_str(), args);
}

std::u16string SequentialFormat(const std::u16string& pattern, std::initializer_list<FORMAT_ARG> args) {
    return FormatChecked(pattern.c_str(), args.begin(), static_cast<int32_t>(args.size()));
}
