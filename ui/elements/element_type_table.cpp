#include "ui/elements/element_type_table.h"

#include "basic/atom_table.h"
#include "ui/elements/button/button.h"
#include "ui/elements/canvas/canvas.h"
#include "ui/elements/common.h"
#include "ui/elements/input_text/input_text.h"
#include "ui/elements/button/key_button.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/sprite/sprite_element.h"
#include "ui/elements/button/push_button.h"
#include "ui/elements/slider/slider.h"
#include "ui/elements/text/text_element.h"
#include "ui/elements/sprite/vector_sprite.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

ELEMENT_TYPE_ENTRY* g_firstEntry = nullptr;
ELEMENT_TYPE_ENTRY* g_lastEntry = nullptr;

// The plain element: DIV and SPACER make the same kind.
DYNAMIC_OBJECT* MakePlainElement(KVUI_LAYER& layer, uint32_t) { return new (std::nothrow) COMMON(&layer); }

// Entered here rather than beside their class so that every program that
// uses the table links them.
ELEMENT_TYPE_ENTRY g_divEntry("DIV", MakePlainElement);
ELEMENT_TYPE_ENTRY g_textEntry("TEXT", CreateTextElement);
ELEMENT_TYPE_ENTRY g_spacerEntry("SPACER", MakePlainElement);
ELEMENT_TYPE_ENTRY g_spriteEntry("SPRITE", CreateSpriteElement);
ELEMENT_TYPE_ENTRY g_vectorSpriteEntry("VSPRITE", CreateVectorSpriteElement);
ELEMENT_TYPE_ENTRY g_buttonEntry("BUTTON", CreateButtonElement);
ELEMENT_TYPE_ENTRY g_pushButtonEntry("PUSHBUTTON", CreatePushButtonElement);
ELEMENT_TYPE_ENTRY g_radioEntry("RADIO", CreateRadioElement);
ELEMENT_TYPE_ENTRY g_checkboxEntry("CHECKBOX", CreateCheckbox);
ELEMENT_TYPE_ENTRY g_inputTextEntry("INPUTTEXT", CreateInputTextElement);
ELEMENT_TYPE_ENTRY g_keyButtonEntry("KEYBUTTON", CreateKeyButtonElement);
ELEMENT_TYPE_ENTRY g_sliderEntry("SLIDER", CreateSliderElement);
ELEMENT_TYPE_ENTRY g_canvasEntry("CANVAS", CreateCanvasElement);

template <typename ENTRIES>
auto LowerBound(ENTRIES& entries, uint32_t type) {
    return std::lower_bound(entries.begin(), entries.end(), type,
                            [](const auto& entry, uint32_t key) { return entry.first < key; });
}

}  // namespace

ELEMENT_TYPE_ENTRY::ELEMENT_TYPE_ENTRY(const char* entryName, ELEMENT_CREATOR entryCreator)
    : name(entryName), creator(entryCreator), next(nullptr) {
    // Appended, so that building the table keeps the order of linking.
    if (g_lastEntry != nullptr) {
        g_lastEntry->next = this;
    } else {
        g_firstEntry = this;
    }
    g_lastEntry = this;
}

void ELEMENT_TYPE_TABLE::Register(uint32_t type, ELEMENT_CREATOR creator) {
    auto at = LowerBound(entries_, type);
    if (at != entries_.end() && at->first == type) {
        at->second = creator;
        return;
    }
    entries_.emplace(at, type, creator);
}

bool ELEMENT_TYPE_TABLE::RegisterFirst(uint32_t type, ELEMENT_CREATOR creator) {
    auto at = LowerBound(entries_, type);
    if (at != entries_.end() && at->first == type) return false;
    entries_.emplace(at, type, creator);
    return true;
}

void ELEMENT_TYPE_TABLE::Unregister(uint32_t type) {
    auto at = LowerBound(entries_, type);
    if (at != entries_.end() && at->first == type) entries_.erase(at);
}

ELEMENT_CREATOR ELEMENT_TYPE_TABLE::Find(uint32_t type) const {
    auto at = LowerBound(entries_, type);
    return at != entries_.end() && at->first == type ? at->second : nullptr;
}

ELEMENT_TYPE_TABLE BuildElementTypeTable() {
    ELEMENT_TYPE_TABLE table;
    for (ELEMENT_TYPE_ENTRY* entry = g_firstEntry; entry != nullptr; entry = entry->next) {
        STATIC_ATOM pair{entry->name, 0};
        entry->atom = GetGlobalAtomTable()->InternCounted(pair, false);
        if (entry->atom != 0) table.RegisterFirst(entry->atom, entry->creator);
    }
    return table;
}

namespace {

ELEMENT_TYPE_TABLE* g_elementTypeTable = nullptr;

}  // namespace

ELEMENT_TYPE_TABLE& GetElementTypeTable() {
    if (g_elementTypeTable == nullptr) {
        g_elementTypeTable = new ELEMENT_TYPE_TABLE(BuildElementTypeTable());
        // Registered once, by the first table: the program's end frees it.
        static const bool endHandler = std::atexit(ReleaseElementTypeTable) == 0;
        (void)endHandler;
    }
    return *g_elementTypeTable;
}

void ReleaseElementTypeTable() {
    ELEMENT_TYPE_TABLE* table = g_elementTypeTable;
    g_elementTypeTable = nullptr;
    delete table;
}

DYNAMIC_OBJECT* InvokeTableMethod(const ELEMENT_TYPE_TABLE& table, uint32_t type, KVUI_LAYER& layer) {
    if (!layer.HoldsElements(type)) return nullptr;
    ELEMENT_CREATOR creator = table.Find(type);
    return creator != nullptr ? creator(layer, type) : nullptr;
}
