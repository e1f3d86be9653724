/*
 * Turns user-list rows, cells and column names into plain strings that tests can compare with
 * literals. ReadRows fills a TEXT_BUFFER with raw UTF-16, takes rows off it one after another and
 * passes each to ShowRow, which calls Show for each cell. Show picks its cast by the kind the
 * model reports, and wide text goes on through Utf8. DEFINITION_LIST holds the list under test and
 * releases it at the end of its scope.
 */
#include "tests/ui/lists/userlist_test_support.h"

#include "basic/atom_table.h"
#include "basic/kvstring.h"
#include "basic/some_model.h"
#include "ui/lists/userlists/userlist_builder.h"
#include "ui/lists/userlists/userlist_row.h"

#include <cstring>

namespace userlist_test {

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

namespace {

// Each UTF-16 unit is encoded by its size alone. For U+00E9 the two-byte branch gives 0xC0 | 3 =
// 0xC3 and 0x80 | 0x29 = 0xA9.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) {
        if (unit < 0x80) {
            out += char(unit);
        } else if (unit < 0x800) {
            out += char(0xC0 | (unit >> 6));
            out += char(0x80 | (unit & 0x3F));
        } else {
            out += char(0xE0 | (unit >> 12));
            out += char(0x80 | ((unit >> 6) & 0x3F));
            out += char(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::string Show(IMODEL* model) {
    if (model == nullptr) return "<none>";
    // The static casts below check nothing, so the reported kind has to match the model's real
    // type.
    switch (model->GetKind()) {
    case MODEL_KIND_CSTRING: {
        const CSTRING value = static_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(model)->Get();
        return std::string(value.GetText(), size_t(value.GetLength()));
    }
    case MODEL_KIND_WSTRING: {
        const WSTRING value = static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(model)->Get();
        return Utf8(std::u16string(value.GetText(), size_t(value.GetLength())));
    }
    case MODEL_KIND_INT: return std::to_string(static_cast<SOME_MODEL<int32_t, MODEL_KIND_INT>*>(model)->Get());
    case MODEL_KIND_BOOL: return static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(model)->Get() ? "true" : "false";
    default: return "<kind " + std::to_string(model->GetKind()) + ">";
    }
}

std::vector<std::string> ShowRow(const USERLIST_ROW& row) {
    std::vector<std::string> cells;
    for (int32_t i = 0; i < row.GetCellCount(); ++i) cells.push_back(Show(row.GetCell(i)));
    return cells;
}

std::string ColumnNames(const USERLIST& list) {
    std::string names;
    for (int32_t i = 0; i < list.GetColumns().GetCount(); ++i) {
        if (i > 0) names += ',';
        names += list.GetColumns().GetName(i).GetText();
    }
    return names;
}

DEFINITION_LIST::DEFINITION_LIST(IUSERLISTMODEL& types, const char* definition)
    : list_(BuildUserListFromDefinition(types, definition, int32_t(std::strlen(definition)))) {}

DEFINITION_LIST::~DEFINITION_LIST() { list_->Release(); }

std::vector<std::vector<std::string>> ReadRows(const USERLIST& list, const std::u16string& text, uint32_t options,
                                               int32_t count) {
    // Sizes are in bytes here, two for each UTF-16 unit, so a text of 5 units takes 10.
    TEXT_BUFFER buffer(int32_t(text.size() * 2), options);
    if (buffer.GetStorage() != nullptr) std::memcpy(buffer.GetStorage(), text.data(), text.size() * 2);
    buffer.Attach(int32_t(text.size() * 2), false);
    std::vector<std::vector<std::string>> rows;
    // The same buffer goes into each call, so a row is read from where the one before it stopped.
    for (int32_t i = 0; i < count; ++i) rows.push_back(ShowRow(*list.RowFromText(buffer)));
    return rows;
}

}  // namespace userlist_test
