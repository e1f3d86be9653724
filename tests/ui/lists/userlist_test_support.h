// Helpers of the user-list tests: model values as text, lists from
// definitions and rows from text.
#pragma once

#include "basic/imodel.h"
#include "basic/field_text.h"
#include "ui/lists/userlists/userlist.h"

#include <cstdint>
#include <string>
#include <vector>

class IUSERLISTMODEL;

namespace userlist_test {

uint32_t Atom(const char* name);
// A model's value as narrow text ("<none>" for null, "<kind N>" for kinds
// without a text form here); wide texts become UTF-8.
std::string Show(IMODEL* model);
// The row's cells shown, in column order.
std::vector<std::string> ShowRow(const USERLIST_ROW& row);
// The names of the columns joined with ','.
std::string ColumnNames(const USERLIST& list);

// A list built from a definition; released by the holder.
class DEFINITION_LIST {
public:
    DEFINITION_LIST(IUSERLISTMODEL& types, const char* definition);
    ~DEFINITION_LIST();
    DEFINITION_LIST(const DEFINITION_LIST&) = delete;
    DEFINITION_LIST& operator=(const DEFINITION_LIST&) = delete;
    USERLIST& operator*() const { return *list_; }
    USERLIST* operator->() const { return list_; }
    USERLIST* Get() const { return list_; }

private:
    USERLIST* list_;
};

// `count` rows read from the UTF-16 text with the reader's options.
std::vector<std::vector<std::string>> ReadRows(const USERLIST& list, const std::u16string& text, uint32_t options,
                                               int32_t count);

}  // namespace userlist_test
