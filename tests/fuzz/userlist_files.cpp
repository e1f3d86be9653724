// fuzz-libs: ui_lists
// The user lists' files as a list reads them back: the first line is a
// list definition ("id:str;n:int"), the rest the file's bytes. Bit 0 of
// the definition's first byte picks the order file (set) or the rows file
// (clear). Three rows "a", "b" and "c" are there before; what was read is
// written again, and a rows file read back once more.
#include "ui/lists/userlists/userlist.h"
#include "ui/lists/userlists/userlist_builder.h"
#include "ui/lists/userlists/userlist_model_service.h"
#include "ui/lists/userlists/userlist_order.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static USERLISTMODEL types;
    if (size == 0) return 0;
    const auto* text = reinterpret_cast<const char*>(data);
    const auto* newline = static_cast<const char*>(std::memchr(text, '\n', size));
    const size_t definitionLength = newline != nullptr ? size_t(newline - text) : size;
    const uint8_t* file = newline != nullptr ? data + definitionLength + 1 : data + size;
    const size_t fileSize = size_t(data + size - file);

    USERLIST* list = BuildUserListFromDefinition(types, text, int32_t(definitionLength));
    WSTRING rows;
    rows.AssignChars(u"a\nb\nc\n", 6);
    list->AddLinesFromText(rows);
    if ((data[0] & 1) != 0) {
        USERLIST_ORDER* order = list->GetOrderRecord();
        order->Apply(file, fileSize);
        order->RecordKey(list->GetRows().front().get(), CSTRING::ConstructLiteral("a"));
        const std::vector<uint8_t> again = order->Format();
        order->Apply(again.data(), again.size());
    } else {
        list->AppendRowsFromFile(file, fileSize);
        list->RefreshViews();
        const std::vector<uint8_t> again = list->FormatRowsFile();
        list->AppendRowsFromFile(again.data(), again.size());
        list->RefreshViews();
    }
    list->Release();
    return 0;
}
