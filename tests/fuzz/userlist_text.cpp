// fuzz-libs: ui_lists
// The user lists' text forms: the first line is a list definition
// ("name:str=x;id:int;create_menu(name)"), the rest is rows text in UTF-16
// (little-endian pairs of bytes) read in line mode, with carriage returns
// when the definition's first byte is odd. The rows join the list and
// are read back through the list's model. The same rows text is then
// added again as lines and as one row, rows are looked up by
// "@column=value" with the first line of the rows text as the value, and
// the list is sorted by every column.
#include "basic/field_text.h"
#include "ui/lists/userlists/userlist.h"
#include "ui/lists/userlists/userlist_builder.h"
#include "ui/lists/userlists/userlist_model_service.h"
#include "ui/lists/userlists/userlist_row.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static USERLISTMODEL types;
    if (size == 0) return 0;
    const auto* text = reinterpret_cast<const char*>(data);
    const auto* newline = static_cast<const char*>(std::memchr(text, '\n', size));
    const size_t definitionLength = newline != nullptr ? size_t(newline - text) : size;
    USERLIST* list = BuildUserListFromDefinition(types, text, int32_t(definitionLength));

    const size_t rest = newline != nullptr ? size - definitionLength - 1 : 0;
    const uint32_t options = TEXT_BUFFER::LINE_MODE | (definitionLength > 0 && (data[0] & 1) != 0 ? TEXT_BUFFER::CRLF : 0);
    TEXT_BUFFER rows(int32_t(rest & ~size_t(1)), options);
    if (rows.GetStorage() != nullptr) std::memcpy(rows.GetStorage(), newline + 1, rest & ~size_t(1));
    rows.Attach(int32_t(rest & ~size_t(1)), false);
    const size_t lines = size_t(std::count(text + definitionLength, text + size, '\n'));
    for (size_t i = 0; i < std::min<size_t>(lines + 1, 64); ++i) list->AddRow(list->RowFromText(rows));

    std::u16string units(rest / 2, u'\0');
    if (!units.empty()) std::memcpy(&units[0], newline + 1, units.size() * 2);
    WSTRING wide;
    wide.AssignChars(units.data(), int32_t(units.size()));
    list->AddLinesFromText(wide);
    list->AddFromText(wide);
    for (int32_t c = 0; c < list->GetColumns().GetCount(); ++c) {
        const CSTRING& name = list->GetColumns().GetName(c);
        const char* valueEnd = newline != nullptr ? static_cast<const char*>(std::memchr(newline + 1, '\n', rest)) : nullptr;
        const size_t valueLength = valueEnd != nullptr ? size_t(valueEnd - newline - 1) : rest;
        std::string path = "@" + std::string(name.GetText(), size_t(name.GetLength())) + "=" +
                           std::string(newline != nullptr ? newline + 1 : "", valueLength);
        list->GetMember(0, path.data(), int32_t(path.size()));
        list->Sort(c, (c & 1) != 0);
    }

    list->GetTemplateRow();
    IMODEL& face = list->GetModelFace();
    face.GetMember(0, "@last", 5);
    for (const auto& row : list->GetRows()) {
        CSTRING cell;
        for (int32_t c = 0; c < row->GetCellCount(); ++c) row->ReadCellText(c, cell);
        if (list->GetColumns().GetCount() > 0) {
            const CSTRING& name = list->GetColumns().GetName(0);
            row->GetModel()->GetMember(0, name.GetText(), name.GetLength());
        }
    }
    list->Release();
    return 0;
}
