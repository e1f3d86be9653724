// Helpers of the list rows' tests: a list model of a given size whose
// change range and current index the test sets, and a list owner that
// records what the row groups tell it.
#pragma once

#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "basic/variant.h"
#include "databind/ilist_model.h"
#include "databind/value_models.h"
#include "ui/lists/rows/list_row_owner.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace list_rows_test {

// A text's units, empty for a null text.
inline std::u16string Text(const WSTRING& text) { return text.GetText() != nullptr ? text.GetText() : u""; }

// Sets an int or a narrow-text property of the object, named by its text.
inline void SetIntProperty(DYNAMIC_OBJECT& object, const char* name, int32_t number) {
    VARIANT value;
    value.SetInt(number);
    object.SetProperty(GetGlobalAtomTable()->Intern(name, true), value);
}
inline void SetTextProperty(DYNAMIC_OBJECT& object, const char* name, const char* text) {
    VARIANT value;
    value.SetString(text);
    object.SetProperty(GetGlobalAtomTable()->Intern(name, true), value);
    value.Clear();
}

// Items are their index times 10; "index" is the current index.
class FAKE_LIST : public ILIST_MODEL {
public:
    explicit FAKE_LIST(int32_t size) : size_(size) { index_.Set(-1); }

    void GetItemVariant(VARIANT& out, int32_t index) override {
        if (index >= 0 && index < size_) {
            out.SetInt(index * 10);
        } else {
            out.SetNil();
        }
    }
    int32_t GetSize() override { return size_; }
    int32_t GetCurrentIndex() override { return index_.Get(); }
    void SetCurrentIndex(int32_t index) override { index_.Set(index); }
    void NotifyItemsChanged(int32_t first, int32_t last) override {
        first_ = first;
        last_ = last;
        NotifyViewers();
    }
    int32_t GetItemRange(int32_t* first, int32_t* last) override {
        *first = first_;
        *last = last_;
        return size_;
    }
    IMODEL* AsKind(int32_t kind) override { return kind == MODEL_KIND_LIST ? this : nullptr; }
    IMODEL* GetItemModel(int32_t) override { return nullptr; }
    void* GetItem(int32_t) override { return nullptr; }
    IMODEL* GetMember(int32_t, const char* name, int32_t length) override {
        return length == 5 && std::memcmp(name, "index", 5) == 0 ? &index_ : nullptr;
    }

    // A new size, told to the viewers as a change of every item.
    void Resize(int32_t size) {
        size_ = size;
        NotifyItemsChanged(0, size - 1);
    }

private:
    int32_t size_;
    int32_t first_ = 0;
    int32_t last_ = 0;
    INT_VALUE_MODEL index_;
};

class RECORDING_OWNER : public LIST_ROW_OWNER {
public:
    int32_t GetListCellHeight() const override { return cellHeight; }
    void RequestRelayout() override { ++relayouts; }
    void OnModelItemsChanged(int32_t first, int32_t last) override { changes.emplace_back(first, last); }
    void SelectFromModel(int32_t entry) override { selections.push_back(entry); }

    int32_t cellHeight = 40;
    int32_t relayouts = 0;
    std::vector<std::pair<int32_t, int32_t>> changes;
    std::vector<int32_t> selections;
};

}  // namespace list_rows_test
