// The operations on a list's rows that the model paths and the script face
// share, and the list's part of the member lookup.
#include "ui/lists/userlists/userlist.h"

#include "basic/field_text.h"
#include "basic/some_model.h"
#include "basic/text_convert.h"
#include "ui/description/values/value_kind.h"
#include "ui/lists/groups/attribute_entries.h"
#include "ui/lists/userlists/userlist_call_adapter.h"
#include "ui/lists/userlists/userlist_order.h"
#include "ui/lists/userlists/userlist_row.h"
#include "ui/lists/userlists/userlist_sort.h"
#include "ui/lists/userlists/userlist_view.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// A reader over a copy of the wide text.
std::unique_ptr<TEXT_BUFFER> ReaderOf(const WSTRING& text, uint32_t options) {
    // Two bytes for each UTF-16 unit; the buffer counts in bytes.
    const int32_t bytes = text.GetLength() * 2;
    auto reader = std::make_unique<TEXT_BUFFER>(bytes, options);
    // Empty text, or a buffer without storage, skips the copy, so memcpy gets no null pointer.
    if (reader->GetStorage() != nullptr && bytes > 0) std::memcpy(reader->GetStorage(), text.GetText(), size_t(bytes));
    reader->Attach(bytes, false);
    return reader;
}

// A decimal 32-bit integer written in full (an optional sign, digits):
// false for anything else, out of range included.
bool ParseWholeInt(const char* text, int32_t length, int32_t& out) {
    int32_t at = 0;
    bool negative = false;
    if (at < length && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    // Refuses empty text and a lone sign, since no digit is left to read.
    if (at == length) return false;
    int64_t value = 0;
    for (; at < length; ++at) {
        if (text[at] < '0' || text[at] > '9') return false;
        value = value * 10 + (text[at] - '0');
        // The bound is one above INT32_MAX so that the digits of "-2147483648" get through before
        // the sign is applied; without the minus, line-end checking below refuses the same digits.
        // Testing after each digit also keeps the 64-bit value from overflowing, however long the
        // text is.
        if (value > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return false;
    out = int32_t(value);
    return true;
}

bool ReadCellInt(const USERLIST_ROW& row, int32_t column, int32_t& out) {
    // An empty cell or a column outside the row comes back as null, and the cast of null is null,
    // so both end as false.
    auto* cell = dynamic_cast<SOME_MODEL<int32_t, MODEL_KIND_INT>*>(row.GetCell(column));
    if (cell == nullptr) return false;
    out = cell->Get();
    return true;
}

}  // namespace

void USERLIST::Splice(int32_t start, int32_t count, std::vector<std::unique_ptr<USERLIST_ROW>> rows) {
    // The range is fitted to the current row count first, because the iterator arithmetic below
    // has no checks of its own.
    ClampRange(start, count, int32_t(rows_.size()));
    if (count == 0 && rows.empty()) return;
    const auto first = rows_.begin() + start;
    // The removed rows move into a holding vector, since the views may still point at them until
    // RefreshViews has run. Erasing them directly would destroy them too early.
    std::vector<std::unique_ptr<USERLIST_ROW>> removed(std::make_move_iterator(first),
                                                       std::make_move_iterator(first + count));
    rows_.erase(first, first + count);
    // The erase invalidated first, so the insertion point is worked out again from start.
    rows_.insert(rows_.begin() + start, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    RefreshViews();
    // The views let go of the removed rows in the refresh; only now do
    // the rows go.
    removed.clear();
}

void USERLIST::Resize(int32_t n) {
    if (n < 0) n = 0;
    const int32_t size = int32_t(rows_.size());
    // Shrinking goes through Splice for its safe order of removal: with 5 rows, Resize(2) takes
    // out rows 2 to 4.
    if (n < size) {
        Splice(n, TO_END, {});
        return;
    }
    // Growing adds rows built from no values, one AddRow each: from 3 rows to 5 it runs for i = 3
    // and 4. An equal size does nothing.
    for (int32_t i = size; i < n; ++i) AddRow(RowFromPairs({}));
}

void USERLIST::Sort(int32_t column, bool descending) {
    // An unknown column leaves the order alone and refreshes no view.
    if (column < 0 || column >= columns_.GetCount()) return;
    // Only the owning pointers change places. The rows keep their addresses, which the views and
    // the order record use to identify them.
    StableMergeSort(rows_, [column, descending](const std::unique_ptr<USERLIST_ROW>& a,
                                                const std::unique_ptr<USERLIST_ROW>& b) {
        return CompareListItemsByColumn(*a, *b, column, descending);
    });
    RefreshViews();
}

void USERLIST::AddFromText(const WSTRING& text) {
    std::unique_ptr<TEXT_BUFFER> reader = ReaderOf(text, 0);
    AddRow(RowFromText(*reader));
}

void USERLIST::AddLinesFromText(const WSTRING& text) {
    // Line mode makes each RowFromText call take one line. The rows go straight into rows_ and the
    // views hear of them together in the single refresh below, where the order record also numbers
    // them.
    std::unique_ptr<TEXT_BUFFER> reader = ReaderOf(text, TEXT_BUFFER::LINE_MODE);
    while (reader->HasMoreText()) rows_.push_back(RowFromText(*reader));
    RefreshViews();
}

void USERLIST::MoveRow(USERLIST_ROW* row, USERLIST_ROW* target) {
    const int32_t from = IndexOfRow(row);
    const int32_t to = IndexOfRow(target);
    // Both rows must belong to this list, otherwise nothing moves.
    if (from < 0 || to < 0) return;
    // The moved row ends at the index the target had, and the rows between close the gap. In A B C
    // D, moving A to C gives B C A D; moving D to B, in the other branch, gives A D B C.
    if (from < to) {
        std::rotate(rows_.begin() + from, rows_.begin() + from + 1, rows_.begin() + to + 1);
    } else if (to < from) {
        std::rotate(rows_.begin() + to, rows_.begin() + from, rows_.begin() + from + 1);
    }
    RefreshViews();
}

IMODEL* USERLIST::FindRowByCell(const char* name, int32_t length) {
    // Relies on GetMember having found both the leading '@' and an '='; the result is used without
    // a null check. For "@name=Bob" (length 9) the '=' is at 5, so the name has 4 characters and
    // the wanted text 9 - 6 = 3.
    const char* equals = static_cast<const char*>(std::memchr(name, '=', size_t(length)));
    const int32_t nameLength = int32_t(equals - name) - 1;
    const char* wanted = equals + 1;
    const int32_t wantedLength = length - int32_t(wanted - name);
    const int32_t column = columns_.FindByName(name + 1, nameLength);
    VALUE_KIND* type = columns_.GetType(column);
    // A column without a type gets -1, which fits neither search below, so the lookup ends at the
    // template row.
    const int32_t kind = type != nullptr ? type->GetModelKind() : -1;
    if (kind == MODEL_KIND_CSTRING) {
        CSTRING text;
        for (const auto& row : rows_) {
            // The match is exact, byte for byte, and the first matching row in list order wins.
            // Comparing lengths first keeps memcmp within both texts.
            if (row->ReadCellText(column, text) && text.GetLength() == wantedLength &&
                std::memcmp(text.GetText(), wanted, size_t(wantedLength)) == 0) {
                return row->GetModel();
            }
        }
    } else if (kind == MODEL_KIND_INT) {
        int32_t value = 0;
        // Text that is no whole number ends the lookup with null, unlike a valid number that no
        // row holds, which falls through to the template row: "@id=7x" gives null, "@id=7" without
        // a match gives the template.
        if (!ParseWholeInt(wanted, wantedLength, value)) return nullptr;
        for (const auto& row : rows_) {
            int32_t cell = 0;
            if (ReadCellInt(*row, column, cell) && cell == value) return row->GetModel();
        }
    }
    // Callers get the template row's model when nothing matched, so a result that is not null does
    // not prove that a row was found.
    return GetTemplateRow()->GetModel();
}

IMODEL* USERLIST::GetMember(int32_t /*kind*/, const char* name, int32_t length) {
    if (name == nullptr || length <= 0) return nullptr;
    // Cell lookups are answered before the default view is asked for, so they work without one and
    // are not entered as members; each request searches the current rows again.
    if (name[0] == '@' && std::memchr(name, '=', size_t(length)) != nullptr) return FindRowByCell(name, length);
    USERLIST_VIEW* defaultView = GetDefaultView();
    if (defaultView == nullptr) return nullptr;
    // Made earlier, perhaps through another view.
    if (IMODEL* known = defaultView->FindMember(name, length)) return known;
    return MakeMember(name, length);
}

IMODEL* USERLIST::MakeMember(const char* name, int32_t length) {
    // GetMember has already checked that this is not null.
    USERLIST_VIEW* defaultView = GetDefaultView();
    // name comes with a length and need not end in a 0, while the member table is given a
    // terminated string.
    const CSTRING key = CSTRING::ConstructFromChars(name, length);
    if (SpanEqualsText(name, length, "unfiltered_list")) {
        USERLIST_VIEW* view = AddView(std::make_unique<USERLIST_VIEW>(*this));
        // Entered as a borrowed member because AddView has already taken ownership of the view.
        // The call models below are entered as owned, since nothing else holds them.
        defaultView->SetMember(key.GetText(), view);
        return view;
    }
    std::unique_ptr<CALL_MODEL> call;
    if (SpanEqualsText(name, length, "sort")) {
        // The calls capture this, so they may not be run after the list is gone. The first integer
        // is the column; a second one other than 0 sorts descending.
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::SORT, [this](USERLIST_CALL_VALUES& v) {
            Sort(v.ints[0], v.ints[1] != 0);
        });
    } else if (SpanEqualsText(name, length, "add")) {
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::WIDE_TEXT,
                                                [this](USERLIST_CALL_VALUES& v) { AddFromText(v.wideText); });
    } else if (SpanEqualsText(name, length, "add_multiple")) {
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::WIDE_TEXT,
                                                [this](USERLIST_CALL_VALUES& v) { AddLinesFromText(v.wideText); });
    } else if (SpanEqualsText(name, length, "clear")) {
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::NONE,
                                                [this](USERLIST_CALL_VALUES&) { Resize(0); });
    } else if (SpanEqualsText(name, length, "load")) {
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::TEXT,
                                                [this](USERLIST_CALL_VALUES& v) { (void)LoadFile(v.texts[0]); });
    } else if (SpanEqualsText(name, length, "save")) {
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::TEXT,
                                                [this](USERLIST_CALL_VALUES& v) { SaveFile(v.texts[0]); });
    } else if (SpanEqualsText(name, length, "load_order")) {
        // The order record is fetched when the member is made, not when it is called; the captured
        // pointer stays good because the list owns the record.
        USERLIST_ORDER* order = GetOrderRecord();
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::TEXT,
                                                [order](USERLIST_CALL_VALUES& v) { order->Load(v.texts[0]); });
    } else if (SpanEqualsText(name, length, "save_order")) {
        USERLIST_ORDER* order = GetOrderRecord();
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::TEXT,
                                                [order](USERLIST_CALL_VALUES& v) { order->Save(v.texts[0]); });
    } else if (SpanEqualsText(name, length, "resize")) {
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::INT,
                                                [this](USERLIST_CALL_VALUES& v) { Resize(v.ints[0]); });
    }
    // An unknown name enters nothing, so the next lookup for it comes here again.
    if (call == nullptr) return nullptr;
    // Ownership passes to the default view as a raw pointer; later lookups then find this model
    // through FindMember instead of making another.
    IMODEL* made = call.release();
    defaultView->SetOwnedMember(key.GetText(), made);
    return made;
}
