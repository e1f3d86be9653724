// ELEMENT_TYPE_TABLE: the one table of every tag the UI can make, sorted by
// kind and atom and searched by binary search. A tag is one of three kinds:
// an element tag (elements, containers, lists, the layer's observers; a UI
// file's element nodes and a layer's createUIObject make them), a layer
// type (the TYPE of a LAYER definition) or a top-level definition tag of a
// UI file (VAR, LAYER, state, ...). One name may be a tag of more than one
// kind (OBSERVER is both an element and a definition).
//
// Every tag enters itself with one static ELEMENT_TYPE_ENTRY in its own
// file; the process-wide table is built from those entries on first use.
// The rule for a repeated name: within a kind, the first entry linked wins
// and the later ones are left out and counted (the tests hold the
// program's count at none). User-defined elements and templates
// (DEFINE_ELEMENT, ELEMENT_TEMPLATE) belong to the namespace that defines
// them: they are looked up there before this table and are not entered
// here. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class DYNAMIC_OBJECT;
class KVUI_LAYER;
class KVUI_NAMESPACE;
class KVUI_OBJECT;
class KVUI_SCREEN;
struct PARSE_NODE;

// A new element (one reference, the caller's) of the type in the layer, or
// null.
using ELEMENT_CREATOR = DYNAMIC_OBJECT* (*)(KVUI_LAYER& layer, uint32_t type);
// A new layer (one reference, the caller's) of the type, or null.
using LAYER_CREATOR = KVUI_OBJECT* (*)(uint32_t type);
// Loads one top-level definition of a UI file into the namespace: the
// object made (owned by the namespace), or null.
using DEFINITION_TAG_LOADER = DYNAMIC_OBJECT* (*)(KVUI_SCREEN& screen, KVUI_NAMESPACE& space, PARSE_NODE& definition);

enum class TAG_KIND : uint8_t { ELEMENT, LAYER, DEFINITION };

// One tag, linked into the list of entries when constructed (static objects
// only: the entry must outlive the program's tables).
struct ELEMENT_TYPE_ENTRY {
    ELEMENT_TYPE_ENTRY(const char* name, ELEMENT_CREATOR creator);
    ELEMENT_TYPE_ENTRY(const char* name, LAYER_CREATOR creator);
    ELEMENT_TYPE_ENTRY(const char* name, DEFINITION_TAG_LOADER loader);
    ELEMENT_TYPE_ENTRY(const ELEMENT_TYPE_ENTRY&) = delete;
    ELEMENT_TYPE_ENTRY& operator=(const ELEMENT_TYPE_ENTRY&) = delete;

    const char* name;
    uint32_t atom = 0;   // written when a table is built
    TAG_KIND kind;
    ELEMENT_CREATOR creator = nullptr;
    LAYER_CREATOR layerCreator = nullptr;
    DEFINITION_TAG_LOADER loader = nullptr;
    ELEMENT_TYPE_ENTRY* next = nullptr;
};

class ELEMENT_TYPE_TABLE {
public:
    // Element tags entered at run time (tests, a table of one's own); the
    // program's tags are its static entries. A type entered again gets the
    // new creator.
    void Register(uint32_t type, ELEMENT_CREATOR creator);
    // Enters the element tag unless it is there already; true when entered.
    bool RegisterFirst(uint32_t type, ELEMENT_CREATOR creator);
    void Unregister(uint32_t type);
    // Exact match among the element tags, or null.
    ELEMENT_CREATOR Find(uint32_t type) const;
    // The element tags, sorted by atom.
    int32_t GetCount() const { return elementCount_; }
    uint32_t GetType(int32_t index) const { return rows_[size_t(index)].type; }

    // Enters the entry's tag under its kind and atom unless that kind
    // already has the atom (then counted as repeated); true when entered.
    bool RegisterEntryFirst(const ELEMENT_TYPE_ENTRY& entry);
    // The entries left out because their kind had their name already.
    int32_t GetRepeatedCount() const { return repeatedCount_; }
    // The entry of the tag of that kind, or null. An element tag whose
    // creator Register replaced has no entry: use Find for it.
    const ELEMENT_TYPE_ENTRY* FindEntry(TAG_KIND kind, uint32_t type) const;
    LAYER_CREATOR FindLayer(uint32_t type) const;
    DEFINITION_TAG_LOADER FindDefinition(uint32_t type) const;

private:
    struct ROW {
        uint32_t type;
        TAG_KIND kind;
        ELEMENT_CREATOR creator;             // element tags
        const ELEMENT_TYPE_ENTRY* entry;     // null for an element tag entered by Register
    };
    std::vector<ROW>::iterator LowerBound(TAG_KIND kind, uint32_t type);
    std::vector<ROW>::const_iterator LowerBound(TAG_KIND kind, uint32_t type) const;

    std::vector<ROW> rows_;   // sorted by kind, then type
    int32_t elementCount_ = 0;
    int32_t repeatedCount_ = 0;
};

// A table of every entry linked so far, in link order: each name is
// interned (its atom written back into the entry) and entered unless its
// kind has its atom already.
ELEMENT_TYPE_TABLE BuildElementTypeTable();

// The process-wide table of tags, built on first use; the program's end
// releases it.
ELEMENT_TYPE_TABLE& GetElementTypeTable();
// Frees the process-wide table and forgets it (the program-end handler); the
// next GetElementTypeTable builds a new one.
void ReleaseElementTypeTable();

// Enters the entries into the table as element tags (the later of a repeated
// atom replacing the earlier, as Register does): a kind's own tags for a
// table of its own.
void RegisterElementEntries(ELEMENT_TYPE_TABLE& table, const ELEMENT_TYPE_ENTRY* entries, size_t count);

// A new element of the type in the layer (one reference), or null when the
// layer holds no elements or the type is not in the table.
DYNAMIC_OBJECT* InvokeTableMethod(const ELEMENT_TYPE_TABLE& table, uint32_t type, KVUI_LAYER& layer);
