/*
 * Applies registry changes described by numbered entries of the "registry" configuration section
 * and can put saved values back later. An entry such as "HKCU\Software\App\Level:DWORD:5" is split
 * by ParseRegistryAction into hive, key path, value name, type and data. The "oninit" entries are
 * written at once, while the "onexitreset" entries name values whose current contents are kept in
 * one map per type. RestoreRegistryResetValues writes those maps back, so SaveRegistryResetValues
 * has to run before the values are changed.
 */
#include "kvcore/implementation/application/registry_actions.h"

#include "basic/format_engine.h"
#include "basic/registry_functions.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/service_ref.h"

namespace {

// Entries are numbered from 1 without gaps, because each reader stops at the first empty one: with
// 1, 2 and 4 present, 4 is never reached.
constexpr int32_t MAX_ENTRY_NUMBER = 255;
constexpr uint32_t STRING_BUFFER_CHARS = 256;

struct HIVE_NAME {
    const char16_t* name;
    uint32_t code;
};

const HIVE_NAME HIVES[] = {
    {u"HKCU", REGISTRY_ACTION_HKCU},
    {u"HKLM", REGISTRY_ACTION_HKLM},
    {u"HKCR", REGISTRY_ACTION_HKCR},
    {u"HKU", REGISTRY_ACTION_HKU},
};

enum VALUE_TYPE { TYPE_DWORD, TYPE_STR, TYPE_BYTE, TYPE_OTHER };

// The comparison ignores case. An unknown word gives TYPE_OTHER, which the callers skip without
// ending their loops.
VALUE_TYPE TypeOf(const WSTRING& type) {
    if (type.CompareNoCase(u"DWORD") == 0) return TYPE_DWORD;
    if (type.CompareNoCase(u"STR") == 0) return TYPE_STR;
    if (type.CompareNoCase(u"BYTE") == 0) return TYPE_BYTE;
    return TYPE_OTHER;
}

// The hive of the store for a hive code of the action texts.
platform::HIVE StoreHive(uint32_t code) { return static_cast<platform::HIVE>(code & 0x3u); }

// A whole decimal number (an optional sign, then digits only) that fits in
// 32 bits, signed or unsigned.
bool ParseDecimalData(const WSTRING& text, uint32_t* value) {
    const char16_t* p = text.GetText();
    const int32_t length = text.GetLength();
    int32_t i = 0;
    bool negative = false;
    if (i < length && (p[i] == u'-' || p[i] == u'+')) negative = p[i++] == u'-';
    // Refuses an empty text or a lone sign. Blanks are refused too, since the loop accepts digits
    // only.
    if (i == length) return false;
    uint64_t number = 0;
    for (; i < length; ++i) {
        if (p[i] < u'0' || p[i] > u'9') return false;
        number = number * 10 + static_cast<uint64_t>(p[i] - u'0');
        // Tested after each digit, so the 64-bit accumulator cannot overflow on a long text.
        if (number > 0xFFFFFFFFull) return false;
    }
    if (negative) {
        if (number > 0x80000000ull) return false;
        // Two's complement in 32 bits: "-1" becomes 0xFFFFFFFF and "-2147483648" becomes
        // 0x80000000. The mask matters for "-0", where the subtraction gives 0x100000000 and must
        // end as 0.
        number = (0x100000000ull - number) & 0xFFFFFFFFull;
    }
    *value = static_cast<uint32_t>(number);
    return true;
}

// The configured text of "registry"/"<prefix><number>"; empty when absent.
WSTRING ReadEntry(ISYSCONFIG* config, const char16_t* format, int32_t number) {
    char16_t key[32];
    FormatToBuffer(key, sizeof key / sizeof key[0], format, static_cast<int>(number));
    return config->GetStringW(u"registry", key);
}

// The "%8x%s%s" text that orders the saved values.
WSTRING OrderText(const REGISTRY_ACTIONS::VALUE_KEY& key) {
    // A 32-bit code needs at most eight hex digits and the format pads shorter ones, so the hive
    // part is always eight characters wide and cannot run into the key path.
    char16_t hive[16];
    FormatToBuffer(hive, sizeof hive / sizeof hive[0], u"%8x", static_cast<unsigned>(key.hive));
    WSTRING text = WSTRING::ConstructCopy(hive);
    text.AppendChars(key.keyPath.GetText(), key.keyPath.GetLength());
    text.AppendChars(key.valueName.GetText(), key.valueName.GetLength());
    return text;
}

}  // namespace

// Each output may be null when the caller has no use for it, and outputs are written only after
// every check has passed, so a refused text leaves them untouched.
bool ParseRegistryAction(const WSTRING& text, uint32_t* hive, WSTRING* keyPath, WSTRING* valueName, WSTRING* data,
                         WSTRING* type) {
    if (text.IsEmpty()) return false;
    const int32_t length = text.GetLength();
    int32_t colon = text.FindChar(u':');
    // The path ends at the first colon, so neither the key path nor the value name can contain
    // one. Without a colon the whole text is the path.
    const int32_t pathEnd = colon < 0 ? length : colon;
    const WSTRING path = text.Left(pathEnd);
    const int32_t firstSlash = path.FindChar(u'\\');
    if (firstSlash < 0) return false;
    const int32_t lastSlash = path.ReverseFindChar(u'\\');

    const WSTRING name = path.Tail(lastSlash + 1);
    // A path ending in a backslash, such as "HKCU\Software\", names no value and is refused.
    if (name.IsEmpty()) return false;

    // The type, then the data, each up to the next ':' or the end.
    WSTRING fields[2];
    int32_t start = colon < 0 ? length : colon + 1;
    for (WSTRING& field : fields) {
        // Fields that are not present stay empty; the checks after the loop decide whether that
        // matters.
        if (start >= length) break;
        colon = text.FindChar(u':', start);
        const int32_t end = colon < 0 ? length : colon;
        field = text.Mid(start, end - start);
        start = colon < 0 ? length : colon + 1;
    }
    // Type and data are required only if the caller asks for them, which is how an "onexitreset"
    // entry can do without data.
    if (type && fields[0].IsEmpty()) return false;
    if (data && fields[1].IsEmpty()) return false;

    const WSTRING hiveName = path.Left(firstSlash);
    const HIVE_NAME* found = nullptr;
    for (const HIVE_NAME& candidate : HIVES) {
        if (hiveName.CompareNoCase(candidate.name) == 0) found = &candidate;
    }
    if (found == nullptr) return false;

    if (hive) *hive = found->code;
    // With a single backslash, as in "HKCU\Level", nothing lies between hive and value name and
    // the key path is empty. The entry still parses.
    if (keyPath) *keyPath = lastSlash > firstSlash ? path.Mid(firstSlash + 1, lastSlash - firstSlash - 1) : WSTRING();
    if (valueName) *valueName = name;
    if (type) *type = fields[0];
    if (data) *data = fields[1];
    return true;
}

bool REGISTRY_ACTIONS::VALUE_KEY_LESS::operator()(const VALUE_KEY& a, const VALUE_KEY& b) const {
    // The hive needs no comparison of its own below: its fixed-width prefix makes equal texts
    // imply equal hives. Path and name do need one, or two different values could share a map slot
    // and one would be lost.
    const int order = OrderText(a).Compare(OrderText(b).GetText());
    if (order != 0) return order < 0;
    // Different values whose texts run together ("ab"+"c", "a"+"bc") stay
    // apart.
    const int path = a.keyPath.Compare(b.keyPath.GetText());
    if (path != 0) return path < 0;
    return a.valueName.Compare(b.valueName.GetText()) < 0;
}

void REGISTRY_ACTIONS::ApplyRegistryInitActions() {
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire()) return;
    for (int32_t i = 1; i <= MAX_ENTRY_NUMBER; ++i) {
        const WSTRING text = ReadEntry(config.Get(), u"oninit%d", i);
        if (text.IsEmpty()) break;
        uint32_t hive = 0;
        WSTRING keyPath, valueName, data, type;
        // A malformed entry is skipped and the numbering goes on; only an empty one ends the loop.
        if (!ParseRegistryAction(text, &hive, &keyPath, &valueName, &data, &type)) continue;
        uint32_t number = 0;
        switch (TypeOf(type)) {
            case TYPE_DWORD:
                // Data that is not a valid number writes nothing, instead of storing the 0 that
                // number starts with.
                if (ParseDecimalData(data, &number))
                    RegWriteDword(StoreHive(hive), keyPath.GetText(), valueName.GetText(), number);
                break;
            case TYPE_STR:
                RegWriteString(StoreHive(hive), keyPath.GetText(), valueName.GetText(), data.GetText());
                break;
            case TYPE_BYTE:
                // Only the low byte is stored, so 300 is written as 44 and -1 as 255.
                if (ParseDecimalData(data, &number))
                    RegWriteByte(StoreHive(hive), keyPath.GetText(), valueName.GetText(),
                                 static_cast<uint8_t>(number & 0xFF));
                break;
            case TYPE_OTHER:
                break;
        }
    }
}

void REGISTRY_ACTIONS::SaveRegistryResetValues() {
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire()) return;
    for (int32_t i = 1; i <= MAX_ENTRY_NUMBER; ++i) {
        const WSTRING text = ReadEntry(config.Get(), u"onexitreset%d", i);
        if (text.IsEmpty()) break;
        VALUE_KEY key;
        WSTRING type;
        // Passes no data pointer: the data to restore comes from the registry itself, not from the
        // entry.
        if (!ParseRegistryAction(text, &key.hive, &key.keyPath, &key.valueName, nullptr, &type)) continue;
        const platform::HIVE hive = StoreHive(key.hive);
        switch (TypeOf(type)) {
            case TYPE_DWORD: {
                uint32_t value = 0;
                // Stored only when the read succeeds, so a value that does not exist now gets no
                // map entry and the restore will not create it. A repeated save replaces the
                // earlier content of the same key.
                if (RegReadDword(hive, key.keyPath.GetText(), key.valueName.GetText(), value)) dwords_[key] = value;
                break;
            }
            case TYPE_STR: {
                // The fixed buffer bounds the read; the map receives its own copy, since the
                // buffer ends with this case.
                char16_t buffer[STRING_BUFFER_CHARS];
                if (RegReadString(hive, key.keyPath.GetText(), key.valueName.GetText(), buffer,
                                  STRING_BUFFER_CHARS))
                    texts_[key] = WSTRING::ConstructCopy(buffer);
                break;
            }
            case TYPE_BYTE: {
                uint8_t value = 0;
                if (RegReadByte(hive, key.keyPath.GetText(), key.valueName.GetText(), value)) bytes_[key] = value;
                break;
            }
            case TYPE_OTHER:
                break;
        }
    }
}

void REGISTRY_ACTIONS::ReadRegistryExitActions() {
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire()) return;
    for (int32_t i = 1; i <= MAX_ENTRY_NUMBER; ++i) {
        if (ReadEntry(config.Get(), u"onexit%d", i).IsEmpty()) break;
    }
}

void REGISTRY_ACTIONS::RestoreRegistryResetValues() {
    // Filters out entries with an empty key path, which the parser accepts and the save may have
    // stored, so nothing is written directly under a hive.
    auto writable = [](const VALUE_KEY& key) { return !key.keyPath.IsEmpty() && !key.valueName.IsEmpty(); };
    // The maps are read and not emptied, so a second call writes the same values again. Without an
    // earlier save they are empty and nothing is written.
    for (const auto& entry : dwords_) {
        if (writable(entry.first))
            RegWriteDword(StoreHive(entry.first.hive), entry.first.keyPath.GetText(),
                          entry.first.valueName.GetText(), entry.second);
    }
    for (const auto& entry : bytes_) {
        if (writable(entry.first))
            RegWriteByte(StoreHive(entry.first.hive), entry.first.keyPath.GetText(),
                         entry.first.valueName.GetText(), entry.second);
    }
    for (const auto& entry : texts_) {
        if (writable(entry.first))
            RegWriteString(StoreHive(entry.first.hive), entry.first.keyPath.GetText(),
                           entry.first.valueName.GetText(), entry.second.GetText());
    }
}
