// A user list's rows file: UTF-16 text in the saved state, one row per
// line in the row text format, read back with 16- or 32-bit units.
#include "ui/lists/userlists/userlist.h"

#include "basic/field_text.h"
#include "basic/text_types.h"
#include "kvcore/interface/itheme_manager.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/values/value_kind.h"
#include "ui/lists/userlists/userlist_file_io.h"
#include "ui/lists/userlists/userlist_row.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr char16_t BYTE_ORDER_MARK = 0xFEFF;
// The common folder of the skin, for ITHEME_MANAGER::ResolvePath.
constexpr int32_t SKIN_COMMON_FOLDER = 2;

// Low byte first, whatever the machine's own order: the bytes FF FE give 0xFEFF.
uint16_t Unit16(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }

}  // namespace

void WriteUserListRow(const USERLIST_COLUMNS& columns, const USERLIST_ROW& row, std::u16string& line) {
    const int32_t count = std::min(columns.GetCount(), row.GetCellCount());
    for (int32_t column = 0; column < count; ++column) {
        // The separator goes out before the test for a missing cell, so later cells keep their
        // place: 1, no cell, 3 gives "1;;3".
        if (column > 0) line += u';';
        IMODEL* cell = row.GetCell(column);
        VALUE_KIND* type = columns.GetType(column);
        if (cell == nullptr || type == nullptr) continue;
        INLINE_WCHAR_RANGE<256> field;
        type->FormatValue(cell, field);
        line.append(field.GetBegin(), field.GetEnd());
    }
    line += u"\r\n";
}

// Loaded rows go after the rows already in the list. The path stays in fileName_ even when no file
// could be read, so a later save without a name goes there.
bool USERLIST::LoadFile(const CSTRING& name) {
    if (!ApplyListFileName(name, u"userlists/", fileName_, "USERLIST::LoadFile")) return false;
    std::vector<uint8_t> bytes;
    if (!ReadListFile(CSTRING(), fileName_, bytes)) {
        // A list never saved may come with the skin.
        SERVICE_REF<ITHEME_MANAGER> themes;
        if (!themes.Acquire()) return false;
        // The saved path "userlists/a" is looked for in the skin as "ui/userlists/a".
        WSTRING shipped = FromStd(std::u16string(u"ui/"));
        shipped.Append(fileName_.GetText(), fileName_.GetLength());
        if (!ReadListFile(CSTRING::ConstructLiteral("app"), themes->GetSkinPath(shipped, SKIN_COMMON_FOLDER), bytes)) {
            return false;
        }
    }
    if (bytes.size() < 2) return false;
    AppendRowsFromFile(bytes.data(), bytes.size());
    RefreshViews();
    return true;
}

void USERLIST::AppendRowsFromFile(const uint8_t* data, size_t size) {
    if (data == nullptr || size < 2) return;
    size_t start = 0;
    if (Unit16(data) == BYTE_ORDER_MARK) {
        // A mark followed by a zero unit is the 32-bit mark.
        start = size >= 4 && Unit16(data + 2) == 0 ? 4 : 2;
    }
    const uint8_t* text = data + start;
    size_t textBytes = size - start;
    // The width is judged from the text after the mark, so a file without a mark works too: 41 00
    // 00 00 has a zero upper half and counts as 32-bit, 41 00 3B 00 as 16-bit.
    const bool wide32 = textBytes >= 4 && Unit16(text + 2) == 0;
    // A partial unit at the end is left out.
    textBytes &= wide32 ? ~size_t(3) : ~size_t(1);
    TEXT_BUFFER reader(int32_t(textBytes), TEXT_BUFFER::LINE_MODE | TEXT_BUFFER::CRLF);
    if (reader.GetStorage() == nullptr) return;
    std::memcpy(reader.GetStorage(), text, textBytes);
    reader.Attach(int32_t(textBytes), wide32);
    while (reader.HasMoreText()) rows_.push_back(RowFromText(reader));
}

// A list without rows gives no bytes, not even the mark. When such an empty file is read back,
// LoadFile stops at its size check and does not turn to the skin's copy.
std::vector<uint8_t> USERLIST::FormatRowsFile() const {
    std::vector<uint8_t> bytes;
    if (rows_.empty()) return bytes;
    std::u16string text(1, BYTE_ORDER_MARK);
    for (const auto& row : rows_) WriteUserListRow(columns_, *row, text);
    bytes.reserve(text.size() * 2);
    // Low byte first, the order Unit16 reads: the mark becomes FF FE.
    for (char16_t unit : text) {
        bytes.push_back(uint8_t(unit & 0xFF));
        bytes.push_back(uint8_t(unit >> 8));
    }
    return bytes;
}

// An empty name saves to the path of the last load or save.
void USERLIST::SaveFile(const CSTRING& name) {
    if (!ApplyListFileName(name, u"userlists/", fileName_, "USERLIST::SaveFile")) return;
    WriteListFile(fileName_, FormatRowsFile(), "USERLIST::SaveFile");
}
