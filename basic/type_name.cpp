/*
 * Builds bounded, zero-terminated names. All text goes in through Append, the one place that
 * enforces MAX_LENGTH; overlong pieces are cut without being reported.
 */
#include "basic/type_name.h"

#include "basic/format_engine.h"

#include <cstring>

bool TYPE_NAME::Equals(const TYPE_NAME& other) const {
    if (this == &other) return true;
    return length == other.length && std::memcmp(text, other.text, size_t(length)) == 0;
}

void TYPE_NAME::Assign(const char* value) {
    length = 0;
    text[0] = '\0';
    Append(value);
}

void TYPE_NAME::Append(const char* value, int32_t n) {
    if (value == nullptr) return;
    if (n < 0) n = static_cast<int32_t>(strnlen(value, MAX_LENGTH + 1));
    // Keep only what still fits: with length 1020 and n 10, four characters are copied, and the
    // zero then goes to text[1024], the last element.
    if (n > MAX_LENGTH - length) n = MAX_LENGTH - length;
    std::memcpy(text + length, value, size_t(n));
    length += n;
    text[length] = '\0';
}

TYPE_NAME TYPE_NAME::Make(const char* value) {
    TYPE_NAME name;
    name.Assign(value);
    return name;
}

TYPE_NAME TYPE_NAME::ComposeTemplate(const char* name, const TYPE_NAME& first, const TYPE_NAME& second) {
    TYPE_NAME result = Make(name);
    result.Append("<");
    result.Append(first);
    result.Append(",");
    result.Append(second);
    result.Append(">");
    return result;
}

TYPE_NAME FormatTypeNameInt(int32_t value) {
    char buffer[TYPE_NAME::MAX_LENGTH + 1];
    TYPE_NAME name;
    if (FormatToBuffer(buffer, sizeof buffer, "%d", value) < 0) return name;
    name.Append(buffer);
    return name;
}
