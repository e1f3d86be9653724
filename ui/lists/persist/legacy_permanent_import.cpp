/*
 * Reads a run of records, each a name, a type byte and a value, from a byte buffer and stores the
 * values as properties. LEGACY_READER is a cursor over the buffer, and the import loop draws on it
 * until an end mark or until a read fails. Records stored before a failure stay in the table and
 * are counted. Lists are read by Value and List calling each other, one depth further each time.
 */
#include "ui/lists/persist/legacy_permanent_import.h"

#include "basic/atom_table.h"
#include "basic/property_object.h"
#include "basic/variant.h"
#include "basic/variant_list.h"

#include <string>

namespace {

// Lists in lists deeper than this end the import.
constexpr int32_t MAX_LIST_DEPTH = 32;

// data_ and left_ move together. A failed Byte, Word or Take leaves both unchanged, but a failed
// Value may have used up part of its bytes.
class LEGACY_READER {
public:
    LEGACY_READER(const uint8_t* data, size_t size) : data_(data), left_(size) {}

    bool Byte(uint32_t& out) {
        if (left_ < 1) return false;
        out = *data_++;
        --left_;
        return true;
    }
    // Lowest byte first: 01 02 00 00 reads as 513.
    bool Word(uint32_t& out) {
        if (left_ < 4) return false;
        out = uint32_t(data_[0]) | uint32_t(data_[1]) << 8 | uint32_t(data_[2]) << 16 | uint32_t(data_[3]) << 24;
        data_ += 4;
        left_ -= 4;
        return true;
    }
    // The result points into the caller's buffer, not to a copy.
    const uint8_t* Take(size_t count) {
        if (left_ < count) return nullptr;
        const uint8_t* bytes = data_;
        data_ += count;
        left_ -= count;
        return bytes;
    }
    size_t Left() const { return left_; }

    // A value of the type into `out`; false when the data ends inside it.
    bool Value(uint32_t type, VARIANT& out, int32_t depth) {
        uint32_t word = 0;
        switch (type) {
        case 1:
            if (!Word(word)) return false;
            out.SetInt(static_cast<int32_t>(word));
            return true;
        // The high word comes first, although each word is stored lowest byte first: the words 1
        // and 5 give 4294967301.
        case 2: {
            uint32_t low = 0;
            if (!Word(word) || !Word(low)) return false;
            out.SetInt64(static_cast<int64_t>(uint64_t(word) << 32 | low));
            return true;
        }
        case 3: {
            uint32_t length = 0;
            const uint8_t* bytes = nullptr;
            if (!Byte(length) || (bytes = Take(length)) == nullptr) return false;
            const std::string text(reinterpret_cast<const char*>(bytes), length);
            out.SetString(text.c_str());
            return true;
        }
        case 4: {
            uint32_t length = 0;
            const uint8_t* bytes = nullptr;
            // The length counts 16-bit units, so 3 units take 6 bytes.
            if (!Byte(length) || (bytes = Take(size_t(length) * 2)) == nullptr) return false;
            std::u16string text;
            for (uint32_t i = 0; i < length; ++i) text.push_back(char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
            out.SetWString(text.c_str());
            return true;
        }
        case 5:
            if (!Word(word)) return false;
            // Fixed point with 16 fraction bits: 0x00018000 gives 1.5. The cast to signed comes
            // first, so 0xFFFF8000 gives -0.5.
            out.SetDouble(static_cast<int32_t>(word) / 65536.0);
            return true;
        case 10:
            if (!Word(word)) return false;
            out.SetOperator(word);
            return true;
        case 11:
            return List(out, depth);
        // Type 0 and unlisted types consume no bytes and leave out as it was.
        default:
            return true;
        }
    }

private:
    // A count of 5 with 3 bytes left is refused before anything is allocated. Depth starts at 0,
    // so 32 nested lists are read and a 33rd fails.
    bool List(VARIANT& out, int32_t depth) {
        uint32_t count = 0;
        // Every element takes at least its type byte.
        if (depth >= MAX_LIST_DEPTH || !Word(count) || count > left_ || count > 0xFFFF) return false;
        VARIANT_LIST* list = VARIANT_LIST::Allocate(count);
        if (list == nullptr) return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t type = 0;
            if (!Byte(type) || !Value(type, list->GetItems()[i], depth + 1)) {
                // The value does not hold the list yet, so a partly filled one is released here.
                list->Release();
                return false;
            }
        }
        out.Reset(VT_LIST);
        out.SetPayload(reinterpret_cast<uintptr_t>(list));
        return true;
    }

    const uint8_t* data_;
    size_t left_;
};

}  // namespace

// The bytes 01 41 01 05 00 00 00 00 store 5 under "A", stop at the zero name length and return 1.
int32_t ImportLegacyPermanentRecords(const uint8_t* data, size_t size, PROPERTY_OBJECT& table) {
    LEGACY_READER reader(data, size);
    int32_t imported = 0;
    for (;;) {
        uint32_t nameLength = 0;
        if (!reader.Byte(nameLength) || nameLength == 0) break;
        const uint8_t* nameBytes = reader.Take(nameLength);
        uint32_t type = 0;
        if (nameBytes == nullptr || !reader.Byte(type)) break;
        VARIANT value;
        if (!reader.Value(type, value, 0)) {
            value.Clear();
            break;
        }
        // A record of type 0 is read past without being stored or counted.
        if (type != 0) {
            const std::string name(reinterpret_cast<const char*>(nameBytes), nameLength);
            // Intern takes a null-terminated string, so a name with a null inside would be entered
            // cut short; such a record is skipped and reading goes on.
            const uint32_t atom = name.find('\0') == std::string::npos && !name.empty()
                                      ? GetGlobalAtomTable()->Intern(name.c_str(), true)
                                      : 0;
            if (atom != 0) {
                table.SetProp(atom, value, nullptr);
                ++imported;
            }
        }
        value.Clear();
    }
    return imported;
}
