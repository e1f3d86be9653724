/*
 * Builds the typed reads and writes on top of a store's GetString and SetString. A read fetches
 * the text and converts it into a local, or through a converter that writes its result only on
 * success. Booleans and unsigned integers go through the virtual GetInt and SetInt instead, so a
 * store that overrides those two, as REGISTRY_SETTINGS does, also changes how these types are
 * kept. The base versions of the file and layer operations are neutral answers for stores that
 * have neither.
 */
#include "basic/settings_store.h"

#include "basic/settings_date_text.h"
#include "basic/string_format.h"
#include "basic/text_scan.h"
#include "basic/wide_runtime.h"

namespace {

int HexDigit(char16_t ch) {
    if (ch >= u'0' && ch <= u'9') return ch - u'0';
    if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
    return -1;
}

bool IsDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }

// A decimal floating-point number that uses the whole text: optional
// blanks, sign, digits with an optional '.' and fraction, optional exponent.
bool IsWholeDecimalNumber(const char16_t* p) {
    while (iswspace16(*p)) ++p;
    if (*p == u'+' || *p == u'-') ++p;
    int digits = 0;
    while (IsDigit(*p)) ++p, ++digits;
    if (*p == u'.') {
        ++p;
        while (IsDigit(*p)) ++p, ++digits;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, while "." and "-" fail.
    if (digits == 0) return false;
    if (*p == u'e' || *p == u'E') {
        ++p;
        if (*p == u'+' || *p == u'-') ++p;
        // An exponent mark must be followed by digits, so "1e" and "1e+" fail as a whole instead
        // of being read as 1.
        if (!IsDigit(*p)) return false;
        while (IsDigit(*p)) ++p;
    }
    return *p == 0;
}

}  // namespace

bool ParseHexOrDecimal(const char16_t* text, int32_t& out) {
    if (text == nullptr) return false;
    const size_t length = wcslen16(text);
    const char16_t* digits = nullptr;
    // Ten characters hold "0x" and eight digits. A longer text with a prefix falls through to the
    // decimal branch and fails there at the 'x', as does a lone "x".
    if (length >= 2 && length <= 10) {
        if (text[0] == u'x') digits = text + 1;
        else if (text[0] == u'0' && text[1] == u'x') digits = text + 2;
    }
    if (digits != nullptr) {
        uint32_t value = 0;
        for (const char16_t* p = digits; *p != 0; ++p) {
            const int digit = HexDigit(*p);
            if (digit < 0) return false;
            // The short prefix leaves room for nine digits; the shift then drops the first, so
            // "x123456789" gives 0x23456789.
            value = (value << 4) | uint32_t(digit);
        }
        out = static_cast<int32_t>(value);
        return true;
    }
    const char16_t* p = text;
    while (iswspace16(*p)) ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
    if (!IsDigit(*p)) return false;
    int64_t value = 0;
    for (; IsDigit(*p); ++p) {
        // Once value exceeds 2^32 further digits are consumed but not added. It therefore stays
        // below 5 * 10^10 and cannot overflow, is still large enough to be clamped below, and the
        // check for trailing characters still sees the real end of the number.
        if (value <= INT64_C(0x100000000)) value = value * 10 + (*p - u'0');
    }
    if (*p != 0) return false;
    // The sign is applied before the limits, so "-2147483648" is read exactly and not cut to
    // -2147483647.
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    out = static_cast<int32_t>(value);
    return true;
}

void SETTINGS_STORE::Flush() {}

void SETTINGS_STORE::SetAutoSave(bool) {}

uint8_t SETTINGS_STORE::GetChangeCount() { return 0; }

void SETTINGS_STORE::NumberDuplicateKeys() {}

bool SETTINGS_STORE::GetStringAndLayer(const WSTRING&, WSTRING&, int32_t&) { return false; }

bool SETTINGS_STORE::GetStringPerLayer(const WSTRING&, LAYER_TEXT_MAP&) { return false; }

// --- Reads ---

bool SETTINGS_STORE::GetNarrowString(const WSTRING& name, CSTRING& out) {
    WSTRING text;
    if (!GetString(name, text)) return false;
    out = text.ToNarrow();
    return true;
}

// Forwards to the virtual GetInt64, so a store needs to override only that one to change both.
bool SETTINGS_STORE::GetInt64Value(const WSTRING& name, int64_t& out) { return GetInt64(name, out); }

bool SETTINGS_STORE::GetInt64(const WSTRING& name, int64_t& out) {
    WSTRING text;
    int64_t value = 0;
    if (!GetString(name, text) || ScanText(text.GetText(), u"%I64d", &value) != 1) return false;
    out = value;
    return true;
}

bool SETTINGS_STORE::GetCoordinate(const WSTRING& name, GCOOR& out) {
    WSTRING text;
    double latitude = 0, longitude = 0;
    // The scan must fill both numbers; "52.5" alone yields one and fails before out is touched.
    if (!GetString(name, text) || ScanText(text.GetText(), u"%lf,%lf", &latitude, &longitude) != 2) return false;
    out.latitude = DegreesToGcoor(latitude);
    out.longitude = DegreesToGcoor(longitude);
    return true;
}

bool SETTINGS_STORE::GetUInt64(const WSTRING& name, uint64_t& out) {
    WSTRING text;
    uint64_t value = 0;
    if (!GetString(name, text) || ScanText(text.GetText(), u"%I64u", &value) != 1) return false;
    out = value;
    return true;
}

bool SETTINGS_STORE::GetDateTime(const WSTRING& name, DATETIMETYPE& out) {
    WSTRING text;
    return GetString(name, text) && SettingsTextToDateTime(text, out);
}

bool SETTINGS_STORE::GetTime(const WSTRING& name, TIMETYPE& out) {
    WSTRING text;
    return GetString(name, text) && SettingsTextToTime(text, out);
}

bool SETTINGS_STORE::GetDate(const WSTRING& name, DATETYPE& out) {
    WSTRING text;
    return GetString(name, text) && SettingsTextToDate(text, out);
}

bool SETTINGS_STORE::GetDouble(const WSTRING& name, double& out) {
    WSTRING text;
    // The whole text is checked first because wcstod16 gets no end pointer here and so could not
    // report leftover characters, as in "1.5mm".
    if (!GetString(name, text) || !IsWholeDecimalNumber(text.GetText())) return false;
    out = wcstod16(text.GetText(), nullptr);
    return true;
}

bool SETTINGS_STORE::GetBool(const WSTRING& name, bool& value) {
    // The current value seeds the number, so a GetInt that fails without writing leaves value as
    // it was. Any stored non-zero integer, such as 5 or -1, reads as true.
    int32_t number = value ? 1 : 0;
    const bool found = GetInt(name, number);
    value = number != 0;
    return found;
}

bool SETTINGS_STORE::GetUInt(const WSTRING& name, uint32_t& value) {
    int32_t number = static_cast<int32_t>(value);
    const bool found = GetInt(name, number);
    value = static_cast<uint32_t>(number);
    return found;
}

bool SETTINGS_STORE::GetInt(const WSTRING& name, int32_t& out) {
    WSTRING text;
    // Stores with native integers override this; GetBool and GetUInt then follow the override.
    return GetString(name, text) && ParseHexOrDecimal(text.GetText(), out);
}

// --- Writes ---

void SETTINGS_STORE::SetNarrowString(const WSTRING& name, const CSTRING& text) {
    SetString(name, WSTRING::ConstructFromNarrow(text.GetText(), text.GetLength()));
}

void SETTINGS_STORE::SetInt64Value(const WSTRING& name, int64_t value) { SetInt64(name, value); }

void SETTINGS_STORE::SetInt64(const WSTRING& name, int64_t value) {
    SetString(name, FormatWString(u"%lld", static_cast<long long>(value)));
}

void SETTINGS_STORE::SetCoordinate(const WSTRING& name, const GCOOR& value) {
    // "%f" writes six decimals, so a stored coordinate is rounded to a millionth of a degree.
    SetString(name, FormatWString(u"%f,%f", GcoorToDegrees(value.latitude), GcoorToDegrees(value.longitude)));
}

void SETTINGS_STORE::SetUInt64(const WSTRING& name, uint64_t value) {
    SetString(name, FormatWString(u"%llu", static_cast<unsigned long long>(value)));
}

void SETTINGS_STORE::SetDateTime(const WSTRING& name, const DATETIMETYPE& value) {
    SetString(name, DateTimeToSettingsText(value));
}

void SETTINGS_STORE::SetTime(const WSTRING& name, const TIMETYPE& value) { SetString(name, TimeToSettingsText(value)); }

void SETTINGS_STORE::SetDate(const WSTRING& name, const DATETYPE& value) { SetString(name, DateToSettingsText(value)); }

// Six decimals are kept whatever the magnitude: 0.0000001 is stored as "0.000000" and reads back
// as 0.
void SETTINGS_STORE::SetDouble(const WSTRING& name, double value) { SetString(name, FormatWString(u"%f", value)); }

void SETTINGS_STORE::SetBool(const WSTRING& name, bool value) { SetInt(name, value ? 1 : 0); }

// In text form 4294967295 is stored as "-1", which GetInt reads as -1 and GetUInt casts back.
// Stored as "4294967295" it would be clamped to 2147483647 on reading.
void SETTINGS_STORE::SetUInt(const WSTRING& name, uint32_t value) { SetInt(name, static_cast<int32_t>(value)); }

void SETTINGS_STORE::SetInt(const WSTRING& name, int32_t value) { SetString(name, FormatWString(u"%d", value)); }
