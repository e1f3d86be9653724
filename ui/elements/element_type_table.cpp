/*
 * Chains the static tag entries into one list as they are constructed, and later turns that list
 * into rows sorted by kind and then atom. Lookups and edits share one lower-bound search and then
 * compare kind and type, since the search may stop at a neighbouring row or at the end. Element
 * rows carry their own creator, which can be replaced at run time, while layer and definition
 * functions are read through the row's entry. The process-wide table is made on first request and
 * can be released and built again from the same list.
 */
#include "ui/elements/element_type_table.h"

#include "basic/atom_table.h"
#include "ui/elements/button/button.h"
#include "ui/elements/button/key_button.h"
#include "ui/elements/button/push_button.h"
#include "ui/elements/canvas/canvas.h"
#include "ui/elements/common.h"
#include "ui/elements/input_text/input_text.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/slider/slider.h"
#include "ui/elements/sprite/sprite_element.h"
#include "ui/elements/sprite/vector_sprite.h"
#include "ui/elements/text/text_element.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {

// Constant-initialized, so both are null before the constructor of a static entry in another
// source can run, whatever order those constructors take.
ELEMENT_TYPE_ENTRY* g_firstEntry = nullptr;
ELEMENT_TYPE_ENTRY* g_lastEntry = nullptr;

// Appended, so that building the table keeps the order of linking.
void Link(ELEMENT_TYPE_ENTRY* entry) {
    if (g_lastEntry != nullptr) {
        g_lastEntry->next = entry;
    } else {
        g_firstEntry = entry;
    }
    g_lastEntry = entry;
}

}  // namespace

ELEMENT_TYPE_ENTRY::ELEMENT_TYPE_ENTRY(const char* entryName, ELEMENT_CREATOR entryCreator)
    : name(entryName), kind(TAG_KIND::ELEMENT), creator(entryCreator) {
    Link(this);
}

ELEMENT_TYPE_ENTRY::ELEMENT_TYPE_ENTRY(const char* entryName, LAYER_CREATOR entryCreator)
    : name(entryName), kind(TAG_KIND::LAYER), layerCreator(entryCreator) {
    Link(this);
}

ELEMENT_TYPE_ENTRY::ELEMENT_TYPE_ENTRY(const char* entryName, DEFINITION_TAG_LOADER entryLoader)
    : name(entryName), kind(TAG_KIND::DEFINITION), loader(entryLoader) {
    Link(this);
}

// Kinds compare in enum order, so element rows come first. With rows (ELEMENT, 7), (LAYER, 3),
// (DEFINITION, 7), a search for (LAYER, 5) stops at (DEFINITION, 7): callers must check the end,
// the kind and the type before they use the row.
std::vector<ELEMENT_TYPE_TABLE::ROW>::iterator ELEMENT_TYPE_TABLE::LowerBound(TAG_KIND kind, uint32_t type) {
    return std::lower_bound(rows_.begin(), rows_.end(), std::make_tuple(kind, type),
                            [](const ROW& row, const std::tuple<TAG_KIND, uint32_t>& key) {
                                return std::make_tuple(row.kind, row.type) < key;
                            });
}

std::vector<ELEMENT_TYPE_TABLE::ROW>::const_iterator ELEMENT_TYPE_TABLE::LowerBound(TAG_KIND kind,
                                                                                    uint32_t type) const {
    // The cast adds no write: the other overload just searches, and its iterator converts to a
    // const one.
    return const_cast<ELEMENT_TYPE_TABLE*>(this)->LowerBound(kind, type);
}

void ELEMENT_TYPE_TABLE::Register(uint32_t type, ELEMENT_CREATOR creator) {
    auto at = LowerBound(TAG_KIND::ELEMENT, type);
    // Replacing in place leaves elementCount_ alone. The entry is dropped for a different creator,
    // or FindEntry would lead to a creator that Find no longer gives.
    if (at != rows_.end() && at->kind == TAG_KIND::ELEMENT && at->type == type) {
        // Registering the entry's own creator again keeps its entry.
        if (at->entry != nullptr && at->entry->creator != creator) at->entry = nullptr;
        at->creator = creator;
        return;
    }
    // Inserting at the lower bound keeps the rows sorted without another sort.
    rows_.insert(at, ROW{type, TAG_KIND::ELEMENT, creator, nullptr});
    ++elementCount_;
}

bool ELEMENT_TYPE_TABLE::RegisterFirst(uint32_t type, ELEMENT_CREATOR creator) {
    auto at = LowerBound(TAG_KIND::ELEMENT, type);
    // A refusal here does not touch repeatedCount_, which counts static entries alone.
    if (at != rows_.end() && at->kind == TAG_KIND::ELEMENT && at->type == type) return false;
    rows_.insert(at, ROW{type, TAG_KIND::ELEMENT, creator, nullptr});
    ++elementCount_;
    return true;
}

bool ELEMENT_TYPE_TABLE::RegisterEntryFirst(const ELEMENT_TYPE_ENTRY& entry) {
    // Atom 0 is the value an entry has before a table build interns its name; it is refused
    // without being counted as repeated.
    if (entry.atom == 0) return false;
    auto at = LowerBound(entry.kind, entry.atom);
    if (at != rows_.end() && at->kind == entry.kind && at->type == entry.atom) {
        ++repeatedCount_;
        return false;
    }
    // For a layer or definition the creator stored here is null and the entry pointer is the way
    // to its function, so the entry must outlive the row.
    rows_.insert(at, ROW{entry.atom, entry.kind, entry.creator, &entry});
    // Counts element rows alone. As these sort first, GetType can use an index below GetCount
    // directly on rows_.
    if (entry.kind == TAG_KIND::ELEMENT) ++elementCount_;
    return true;
}

// Takes out the row even when it came from a static entry. The entry stays linked, so a table
// built later has the tag again.
void ELEMENT_TYPE_TABLE::Unregister(uint32_t type) {
    auto at = LowerBound(TAG_KIND::ELEMENT, type);
    if (at != rows_.end() && at->kind == TAG_KIND::ELEMENT && at->type == type) {
        rows_.erase(at);
        --elementCount_;
    }
}

ELEMENT_CREATOR ELEMENT_TYPE_TABLE::Find(uint32_t type) const {
    auto at = LowerBound(TAG_KIND::ELEMENT, type);
    return at != rows_.end() && at->kind == TAG_KIND::ELEMENT && at->type == type ? at->creator : nullptr;
}

const ELEMENT_TYPE_ENTRY* ELEMENT_TYPE_TABLE::FindEntry(TAG_KIND kind, uint32_t type) const {
    auto at = LowerBound(kind, type);
    return at != rows_.end() && at->kind == kind && at->type == type ? at->entry : nullptr;
}

LAYER_CREATOR ELEMENT_TYPE_TABLE::FindLayer(uint32_t type) const {
    const ELEMENT_TYPE_ENTRY* entry = FindEntry(TAG_KIND::LAYER, type);
    return entry != nullptr ? entry->layerCreator : nullptr;
}

DEFINITION_TAG_LOADER ELEMENT_TYPE_TABLE::FindDefinition(uint32_t type) const {
    const ELEMENT_TYPE_ENTRY* entry = FindEntry(TAG_KIND::DEFINITION, type);
    return entry != nullptr ? entry->loader : nullptr;
}

ELEMENT_TYPE_TABLE BuildElementTypeTable() {
    ELEMENT_TYPE_TABLE table;
    for (ELEMENT_TYPE_ENTRY* entry = g_firstEntry; entry != nullptr; entry = entry->next) {
        STATIC_ATOM pair{entry->name, 0};
        // The atom must be written before the entry is registered, because the row is sorted by
        // it. The entries are shared, so building another table writes their atoms again.
        entry->atom = GetGlobalAtomTable()->InternCounted(pair, false);
        table.RegisterEntryFirst(*entry);
    }
    return table;
}

namespace {

ELEMENT_TYPE_TABLE* g_elementTypeTable = nullptr;

}  // namespace

// The reference holds until ReleaseElementTypeTable runs; do not keep it across that call.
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
    // Forgotten before it is deleted. A second call, such as the exit handler after an explicit
    // release, then deletes null, which does nothing.
    g_elementTypeTable = nullptr;
    delete table;
}

void RegisterElementEntries(ELEMENT_TYPE_TABLE& table, const ELEMENT_TYPE_ENTRY* entries, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const ELEMENT_TYPE_ENTRY& entry = entries[i];
        // Entries of the other kinds have no element creator to register.
        if (entry.kind != TAG_KIND::ELEMENT) continue;
        STATIC_ATOM pair{entry.name, 0};
        const uint32_t atom = GetGlobalAtomTable()->InternCounted(pair, false);
        if (atom != 0) table.Register(atom, entry.creator);
    }
}

// The layer is asked first, so no creator runs for one that refuses the type. The creator gets the
// type too, so one function can serve several tags.
DYNAMIC_OBJECT* InvokeTableMethod(const ELEMENT_TYPE_TABLE& table, uint32_t type, KVUI_LAYER& layer) {
    if (!layer.HoldsElements(type)) return nullptr;
    ELEMENT_CREATOR creator = table.Find(type);
    return creator != nullptr ? creator(layer, type) : nullptr;
}
