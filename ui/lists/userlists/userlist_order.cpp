/*
 * Gives each row a number when it is first seen and writes those numbers in list order, so that a
 * later list whose rows were numbered alike can be rearranged to match. Both maps are keyed by row
 * address and are kept in step with the list through RowAdded, RowRemoved and Refresh. Loading
 * works in two stages, first moving rows and then restoring changed key texts, and ends with one
 * refresh of the views.
 */
#include "ui/lists/userlists/userlist_order.h"

#include "basic/some_model.h"
#include "ui/description/values/value_kind.h"
#include "ui/lists/userlists/userlist.h"
#include "ui/lists/userlists/userlist_file_io.h"
#include "ui/lists/userlists/userlist_row.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// Clearing the top bit keeps a row number from being equal to END_OF_SEQUENCE, which would end the
// number part of the file too soon.
constexpr uint32_t SEQUENCE_BITS = 0x7FFFFFFF;

uint32_t Word(const uint8_t* at) {
    // Put together byte by byte, so neither the alignment of the data nor the machine's byte order
    // matters: 24 00 00 42 reads as 0x42000024.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void PutWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

void PutText(std::vector<uint8_t>& out, const CSTRING& text) {
    // A null text is written as an empty one, just its 0 byte, so the reader still finds a
    // complete pair.
    const char* begin = text.GetText() != nullptr ? text.GetText() : "";
    out.insert(out.end(), begin, begin + std::strlen(begin));
    out.push_back(0);
}

// The 0-terminated text at `at`, moving past its 0; false when the data
// ends first.
bool SameText(const CSTRING& a, const CSTRING& b) {
    // Empty texts are equal without memcmp, as their pointers may be null.
    return a.GetLength() == b.GetLength() &&
           (a.GetLength() == 0 || std::memcmp(a.GetText(), b.GetText(), size_t(a.GetLength())) == 0);
}

bool TakeText(const uint8_t*& at, const uint8_t* end, CSTRING& out) {
    const auto* zero = static_cast<const uint8_t*>(std::memchr(at, 0, size_t(end - at)));
    // Without a closing 0, at and out stay unchanged and the pair loop in ApplyKeys stops.
    if (zero == nullptr) return false;
    out = CSTRING::ConstructFromChars(reinterpret_cast<const char*>(at), int32_t(zero - at));
    at = zero + 1;
    return true;
}

}  // namespace

void USERLIST_ORDER::Number(const USERLIST_ROW* row) {
    // The first number stays for as long as the row is listed, so being told of a row twice, by
    // RowAdded and then Refresh, does no harm.
    if (sequences_.count(row) != 0) return;
    sequences_[row] = nextSequence_ & SEQUENCE_BITS;
    ++nextSequence_;
}

void USERLIST_ORDER::SetMember(const char* /*name*/, IMODEL* /*model*/) {}

void USERLIST_ORDER::SetOwnedMember(const char* /*name*/, IMODEL* model) { delete model; }

void USERLIST_ORDER::RowAdded(USERLIST_ROW* row) { Number(row); }

void USERLIST_ORDER::RowRemoved(USERLIST_ROW* row) {
    // The entries must go with the row: a new row allocated at the same address would otherwise
    // inherit the old number and key.
    sequences_.erase(row);
    keys_.erase(row);
}

void USERLIST_ORDER::Refresh() {
    std::set<const USERLIST_ROW*> present;
    // Rows that came in without a RowAdded get their numbers here, in current list order.
    for (const auto& row : GetList().GetRows()) {
        Number(row.get());
        present.insert(row.get());
    }
    for (auto at = sequences_.begin(); at != sequences_.end();) {
        if (present.count(at->first) == 0) {
            // The key goes first because at->first is no longer readable once the sequence entry
            // is erased.
            keys_.erase(at->first);
            at = sequences_.erase(at);
        } else {
            ++at;
        }
    }
}

int64_t USERLIST_ORDER::GetSequence(const USERLIST_ROW* row) const {
    const auto found = sequences_.find(row);
    // The wider return type leaves -1 free to mean "no number".
    return found != sequences_.end() ? int64_t(found->second) : -1;
}

void USERLIST_ORDER::RecordKey(USERLIST_ROW* row, const CSTRING& key) {
    // The first key wins; later changes to the text must not replace the key by which the row is
    // found in a rebuilt list.
    if (row != nullptr && keys_.count(row) == 0) keys_[row] = key;
}

std::vector<uint8_t> USERLIST_ORDER::Format() {
    std::vector<uint8_t> out;
    PutWord(out, MAGIC);
    const auto& rows = GetList().GetRows();
    for (const auto& row : rows) {
        const auto found = sequences_.find(row.get());
        if (found != sequences_.end()) PutWord(out, found->second & SEQUENCE_BITS);
    }
    // Without keys the file stops after the numbers, with no end marker: 3 rows make 4 + 12 = 16
    // bytes.
    if (keys_.empty()) return out;
    PutWord(out, END_OF_SEQUENCE);
    PutWord(out, uint32_t(keyColumn_));
    for (const auto& row : rows) {
        const auto key = keys_.find(row.get());
        CSTRING text;
        // A row is skipped before either text is written, because the texts carry no labels and
        // half a pair would shift all that follow.
        if (key == keys_.end() || !row->ReadCellText(keyColumn_, text)) continue;
        PutText(out, key->second);
        PutText(out, text);
    }
    return out;
}

void USERLIST_ORDER::Save(const CSTRING& name) {
    if (!ApplyListFileName(name, u"userlists\\", fileName_, "USERLIST_ORDER::Save")) return;
    WriteListFile(fileName_, Format(), "USERLIST_ORDER::Save");
}

void USERLIST_ORDER::Load(const CSTRING& name) {
    if (!ApplyListFileName(name, u"userlists\\", fileName_, "USERLIST_ORDER::Load")) return;
    std::vector<uint8_t> bytes;
    if (!ReadListFile(CSTRING(), fileName_, bytes)) return;
    Apply(bytes.data(), bytes.size());
}

void USERLIST_ORDER::Apply(const uint8_t* data, size_t size) {
    // The size is tested before Word reads its four bytes.
    if (data == nullptr || size < 4 || Word(data) != MAGIC) return;
    const uint8_t* at = data + 4;
    const uint8_t* end = data + size;
    auto& rows = GetList().MutableRows();
    size_t place = 0;
    bool keyPart = false;
    // A partial word at the end ends the reading.
    while (end - at >= 4) {
        const uint32_t value = Word(at);
        at += 4;
        if (value == END_OF_SEQUENCE) {
            keyPart = true;
            break;
        }
        // Keeps reading instead of stopping, so that the end marker and the keys after it are
        // still reached once every place is filled.
        if (place >= rows.size()) continue;
        // Rows before place are already settled, so the search starts there. The rotation moves
        // the found row up to place and keeps the passed rows in order: with rows 0 1 2 3 and a
        // file of 2, 0 the result is 2 0 1 3. A number that no row has uses up no place.
        for (size_t i = place; i < rows.size(); ++i) {
            const auto found = sequences_.find(rows[i].get());
            if (found == sequences_.end() || (found->second & SEQUENCE_BITS) != value) continue;
            std::rotate(rows.begin() + std::ptrdiff_t(place), rows.begin() + std::ptrdiff_t(i),
                        rows.begin() + std::ptrdiff_t(i) + 1);
            ++place;
            break;
        }
    }
    if (keyPart && end - at >= 4) {
        const int32_t column = int32_t(Word(at));
        ApplyKeys(column, at + 4, end);
    }
    GetList().RefreshViews();
}

void USERLIST_ORDER::ApplyKeys(int32_t column, const uint8_t* at, const uint8_t* end) {
    // The column must be one of the list's and hold text.
    VALUE_KIND* type = GetList().GetColumns().GetType(column);
    if (type == nullptr) return;
    const int32_t kind = type->GetModelKind();
    // Kind 0 is let through because such a cell may still present itself as text.
    if (kind != MODEL_KIND_CSTRING && kind != MODEL_KIND_GENERIC) return;
    keyColumn_ = column;
    CSTRING key;
    CSTRING text;
    while (TakeText(at, end, key) && TakeText(at, end, text)) {
        for (const auto& row : GetList().GetRows()) {
            CSTRING cell;
            // Saved keys are compared with the texts the cells hold now, so this expects a list
            // that still has its initial keys. Each pair goes to the first matching row only.
            if (!row->ReadCellText(column, cell) || !SameText(cell, key)) continue;
            // Recorded before the text changes, so that the next Format writes the initial key
            // again beside the new text.
            RecordKey(row.get(), key);
            if (auto* model = dynamic_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(row->GetCell(column))) {
                model->Set(text);
            }
            break;
        }
    }
}
