/*
 * Turns one script call, a format text followed by values, into one formatted text. The script
 * method takes the character width from the format's tag, has the pattern parsed into conversions
 * and passes both to Format. Format checks each conversion against the script value it names and
 * gathers an argument array of its own, and BuildIndexedFormat writes the text from the pattern,
 * the edited conversions and that array. An unsuitable conversion does not fail the call: it is
 * pointed at argument 0 and the rest of the text is still built.
 */
#include "script/bindings/lua_indexed_format.h"

#include "basic/indexed_format.h"
#include "basic/kvstring.h"
#include "kvcore/interface/ilua.h"
#include "script/bindings/lua_value_types.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

enum : size_t { kNarrowRecord = 11, kWideRecord = 9 };

template <typename CHAR>
bool IsOneOf(CHAR c, const char* set) {
    for (; *set != '\0'; ++set) {
        if (c == static_cast<CHAR>(*set)) return true;
    }
    return false;
}

// The argument of one script value for a conversion character, or false
// when the value does not suit it. Texts are copied into `texts`.
template <typename CHAR>
bool ArgumentFor(CHAR conversion, const LuaObject& value, const LUA_VALUE_TYPES* types,
                 std::deque<std::basic_string<CHAR>>& texts, FORMAT_ARG* arg) {
    if (IsOneOf(conversion, "diouxX")) {
        if (!value.IsNumber()) return false;
        *arg = FORMAT_ARG::Int(value.GetInteger());
        return true;
    }
    if (conversion == CHAR('s')) {
        // The text has to have the format's own width; an 8-bit string is not widened for a wide
        // format, nor the reverse.
        const int32_t textTag = sizeof(CHAR) == 1 ? LUA_TAG_STRING : LUA_TAG_WSTRING;
        if (value.GetType() != textTag) return false;
        const CHAR* data = static_cast<const CHAR*>(value.GetStringData());
        // The argument keeps only a pointer into this copy. A deque leaves its elements in place
        // when it grows; a vector would move them and break the pointers taken for earlier
        // conversions.
        texts.emplace_back(data, value.GetSize());
        *arg = FORMAT_ARG::Text(texts.back().c_str());
        return true;
    }
    if (IsOneOf(conversion, "efgEG")) {
        const double* number = types != nullptr ? types->AsDouble(value) : nullptr;
        if (number == nullptr) return false;
        *arg = FORMAT_ARG::Double(*number);
        return true;
    }
    return false;
}

// Formats with positional arguments; the conversions that cannot be
// honoured get no argument and so write nothing.
template <typename CHAR>
std::basic_string<CHAR> Format(const CHAR* pattern, std::vector<INDEXED_CONVERSION<CHAR>> conversions,
                               const LuaObjectVector& arguments, const LUA_VALUE_TYPES* types) {
    const size_t record = sizeof(CHAR) == 1 ? kNarrowRecord : kWideRecord;
    // The format itself is arguments[0], so positions count from 1. For ("%2$s-%1$d", 5, "a") the
    // size is 3, count is 2, and "%2$s" reads arguments[2].
    const int32_t count = static_cast<int32_t>(arguments.size()) - 1;
    std::deque<std::basic_string<CHAR>> texts;
    std::vector<FORMAT_ARG> args;
    args.reserve(conversions.size());
    for (INDEXED_CONVERSION<CHAR>& conversion : conversions) {
        std::basic_string<CHAR>& text = conversion.conversion;
        // Only the characters between the first and the last are filtered, so "%5ld" becomes "%5d"
        // and the conversion letter stays. The text needs at least two characters. The record
        // limit below is tested on the shortened text.
        text.erase(std::remove_if(text.begin() + 1, text.end() - 1,
                                  [](CHAR c) { return c == CHAR('L') || c == CHAR('h') || c == CHAR('l'); }),
                   text.end() - 1);
        FORMAT_ARG arg = FORMAT_ARG::Int(0);
        // The order matters: the range test comes before the value is indexed, and ArgumentFor,
        // which may copy a text, runs last.
        const bool usable =
            conversion.argument >= 1 && conversion.argument <= count && text.size() <= record &&
            text.find(CHAR('*')) == std::basic_string<CHAR>::npos &&
            ArgumentFor(text.back(), arguments[static_cast<size_t>(conversion.argument)], types, texts, &arg);
        // An entry is added even for an unusable conversion, so the size after the push is this
        // conversion's own position, counted from 1.
        args.push_back(arg);
        // Each conversion reads its own entry of args.
        conversion.argument = usable ? static_cast<int32_t>(args.size()) : 0;
    }
    return BuildIndexedFormat(pattern, conversions, args.data(), static_cast<int32_t>(args.size()));
}

}  // namespace

LUA_INDEXED_FORMAT::LUA_INDEXED_FORMAT(ILUA* host) : host_(host) {
    LuaAddMethod(LuaObject::Globals(host->GetState()), CSTRING::ConstructLiteral("indexedFormat"), this,
                 &LUA_INDEXED_FORMAT::IndexedFormat);
}

void LUA_INDEXED_FORMAT::IndexedFormat(LuaObjectVector& arguments, LuaObjectVector& results) {
    lua_State* L = host_->GetState();
    // The single result is added first, and each path below then sets its value.
    results.emplace_back(L);
    if (arguments.size() < 2) {
        results.back().SetBoolean(L, 0);
        return;
    }
    const LuaObject& format = arguments[0];
    if (format.GetType() == LUA_TAG_STRING) {
        const std::string pattern(static_cast<const char*>(format.GetStringData()), format.GetSize());
        const std::string text = Format(pattern.c_str(), ParseIndexedFormatNarrow(pattern.c_str()), arguments,
                                      host_->GetValueTypes());
        results.back().SetString(L, text.data(), static_cast<int32_t>(text.size()));
    } else if (format.GetType() == LUA_TAG_WSTRING) {
        const std::u16string pattern(static_cast<const char16_t*>(format.GetStringData()), format.GetSize());
        const std::u16string text = Format(pattern.c_str(), ParseIndexedFormat(pattern.c_str()), arguments,
                                         host_->GetValueTypes());
        results.back().SetWideString(L, text.data(), static_cast<int32_t>(text.size()));
    } else {
        results.back().SetBoolean(L, 0);
    }
}
