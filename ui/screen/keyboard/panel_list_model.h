// PANEL_LIST_MODEL: the list model "panels" of the keyboard, one entry per
// panel offered for the current input type. An entry is a model node with
// the members "name" (the panel's name) and "name_trans" (its translation,
// looked up on every read). The list owns its entries; entries keep their
// order and are only appended or removed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "databind/list_model.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "ui/description/pointer_list_model.h"

// The translation of a text key (each character's low byte), or the key
// itself without a localization service.
WSTRING TranslatePanelText(const WSTRING& key);

class PANEL_LIST_ENTRY : public MODEL_NODE {
public:
    explicit PANEL_LIST_ENTRY(const WSTRING& name);
    ~PANEL_LIST_ENTRY() override;

    WSTRING GetName() { return name_.Get(); }

private:
    class TRANSLATED_NAME : public WSTRING_VALUE_MODEL {
    public:
        explicit TRANSLATED_NAME(WSTRING_VALUE_MODEL* name) : name_(name) {}
        WSTRING Get() override { return TranslatePanelText(name_->Get()); }

    private:
        WSTRING_VALUE_MODEL* name_;
    };

    WSTRING_VALUE_MODEL name_;
    TRANSLATED_NAME translated_;
};

class PANEL_LIST_MODEL : public OWNING_POINTER_LIST_MODEL<PANEL_LIST_ENTRY> {
public:
    // The index of the first entry of that name (exact), or -1.
    int32_t Find(const WSTRING& name) const;
    // Appends an entry; answers its index.
    int32_t Append(const WSTRING& name);
    // Removes and destroys entry index (which must exist).
    void RemoveAt(int32_t index);
    // Destroys every entry (no notification).
    void Clear();
};
