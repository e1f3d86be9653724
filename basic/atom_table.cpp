/*
 * Maps names to numeric ids and back. Names enter through static lists, linked when a table is
 * built or when a list is registered later, or one at a time through the intern methods. Each new
 * name goes into a chained hash index for lookup by name and, through RecordName, into runs of
 * consecutive ids for lookup by id. Small integers are atoms too, but are computed and not stored.
 * Building a table and looking up or adding names belong to the owner thread, which the assertions
 * check.
 */
#include "basic/atom_table.h"

#include "basic/hash_primes.h"
#include "basic/memory.h"
#include "basic/owner_thread.h"

#include <cstring>
#include <iterator>
#include <map>
#include <vector>

namespace {

// Ends the list of registered tables instead of null, because a null next marks a record as not
// yet registered, even for the record at the tail.
STATIC_ATOM_TABLE* const kListEnd = reinterpret_cast<STATIC_ATOM_TABLE*>(~uintptr_t(0));
// Constant-initialised, so registrations from any static initialiser work.
STATIC_ATOM_TABLE* g_staticLists = nullptr;

ATOM_TABLE* g_atomTable = nullptr;

const char kEmptyName[] = "";
const char kNumberName[] = "<number>";

// Not const, because linking may overwrite an id. "undef" and "undefined" share id 3, and the pair
// with the null name ends the list.
STATIC_ATOM g_baseAtoms[] = {
    {"NOP", 0}, {"SET", 1}, {"VALUE", 2}, {"undef", 3}, {"undefined", 3}, {"false", 4},
    {"true", 5}, {"mod", 6}, {"if", 7}, {"else", 8}, {"elsif", 9}, {"unless", 10},
    {"while", 11}, {"until", 12}, {"for", 13}, {"function", 14}, {"return", 15}, {"and", 16},
    {"andthen", 17}, {"or", 18}, {"orelse", 19}, {"not", 20}, {"so", 21}, {"next", 22},
    {"last", 23}, {"continue", 24}, {"break", 25}, {"value", 26}, {"__WHICH", 27},
    {"__call", 28}, {"__len", 29}, {"__assign", 30}, {"__getitem", 31}, {"__splice", 32},
    {"__serialize", 33}, {"_", 34}, {"trigger", 35}, {"register", 36}, {"unregister", 37},
    {"pause", 38}, {"resume", 39}, {"prevent_default", 40}, {"stop_propagation", 41},
    {"enable", 42}, {"disable", 43}, {"gesturePhase", 44}, {"CANCELLABLE", 45},
    {"CANCELABLE", 46}, {"DEFAULT", 47}, {"append", 48}, {"insert", 49}, {"remove", 50},
    {"resize", 51}, {"clear", 52}, {"splice", 53}, {"size", 54}, {"item", 55},
    {"timeout", 56}, {"priority", 57}, {"CALL", 58}, {"call", 59}, {"message", 60},
    {"length", 61}, {"lock_id", 62}, {"delay", 63}, {"min_space", 64},
    {"boosted_priority", 65}, {"callback", 66}, {"current", 67}, {"index", 68},
    {nullptr, 0},
};

struct BASE_LIST_REGISTRATION {
    BASE_LIST_REGISTRATION() { RegisterStaticAtomTable(&BASE_ATOM_LIST); }
} g_baseListRegistration;

}  // namespace

STATIC_ATOM_TABLE BASE_ATOM_LIST = {nullptr, g_baseAtoms};

// Registering a record again does nothing, as its next is no longer null. New records go to the
// front, so a table built later links the newest list first.
void RegisterStaticAtomTable(STATIC_ATOM_TABLE* record) {
    if (record->next != nullptr) return;
    record->next = g_staticLists != nullptr ? g_staticLists : kListEnd;
    g_staticLists = record;
    // A table built before this registration gets the list now; a later
    // table links it when it is built.
    if (g_atomTable != nullptr) g_atomTable->LinkStaticTable(record->atoms);
}

struct ATOM_TABLE::INDEXES {
    struct ENTRY {
        const char* name;
        uint32_t id;
        // Links are indexes and not pointers, so they stay valid when the entries vector grows.
        uint32_t next;   // index + 1 of the next entry in the bucket, 0 ends
        bool owned;      // the name is the table's heap copy
    };

    std::vector<uint32_t> buckets;   // index + 1 of the bucket's first entry
    std::vector<ENTRY> entries;
    // Neighbouring runs are merged, so names with ids 5, 6 and 7 form one run under key 5.
    std::map<uint32_t, std::vector<const char*>> runs;   // first id -> names

    // h = h * 65599 + c over the bytes, each taken as a signed byte.
    static uint32_t Hash(const char* name) {
        uint32_t h = 0;
        for (const char* p = name; *p != 0; ++p) {
            // A byte 0xFF counts as -1, modulo 2^32. "ab" gives 97 * 65599 + 98 = 6363201.
            h = h * 65599u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        }
        return h;
    }

    // The entry of the name, or null.
    const ENTRY* Lookup(const char* name, uint32_t hash) const {
        // The hash only selects the bucket; the name decides. There must be at least one bucket,
        // which the constructor ensures before the first lookup. A returned entry is valid only
        // until the next Insert.
        uint32_t index = buckets[hash % buckets.size()];
        while (index != 0) {
            const ENTRY& entry = entries[index - 1];
            if (std::strcmp(entry.name, name) == 0) return &entry;
            index = entry.next;
        }
        return nullptr;
    }

    // Does not look for duplicates, so callers call Lookup first.
    void Insert(const char* name, uint32_t hash, uint32_t id, bool owned) {
        const size_t count = entries.size() + 1;
        // Has to come before head is taken, since a rehash replaces the bucket array that head
        // refers to.
        if (count > buckets.size()) Rehash(NextHashPrime(static_cast<uint32_t>(count)));
        uint32_t& head = buckets[hash % buckets.size()];
        entries.push_back(ENTRY{name, id, head, owned});
        // The size after the push is the new entry's index + 1, which makes it the first of its
        // chain.
        head = static_cast<uint32_t>(entries.size());
    }

    void Rehash(uint32_t bucketCount) {
        buckets.assign(bucketCount, 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            // Entries do not keep their hash, so it is computed again from the name.
            uint32_t& head = buckets[Hash(entries[i].name) % bucketCount];
            entries[i].next = head;
            head = static_cast<uint32_t>(i + 1);
        }
    }
};

ATOM_TABLE::ATOM_TABLE() : indexes_(new INDEXES) {
    ASSERT_OWNER_THREAD();
    // The buckets must exist before any list is linked. For the global table, g_atomTable is still
    // null here, so registering only queues the list and the loop below links it.
    indexes_->buckets.assign(NextHashPrime(100), 0);
    // The base list is registered by its static initialiser; registering
    // again is harmless and covers a table built before that ran.
    RegisterStaticAtomTable(&BASE_ATOM_LIST);
    for (STATIC_ATOM_TABLE* record = g_staticLists; record != nullptr && record != kListEnd;
         record = record->next) {
        LinkStaticTable(record->atoms);
    }
}

ATOM_TABLE::~ATOM_TABLE() {
    for (const INDEXES::ENTRY& entry : indexes_->entries) {
        // Names from static lists and uncopied names belong to others; only the heap copies are
        // freed.
        if (entry.owned) FreeMemory(const_cast<char*>(entry.name));
    }
    delete indexes_;
}

void ATOM_TABLE::LinkStaticTable(STATIC_ATOM* pairs) {
    ASSERT_OWNER_THREAD();
    for (STATIC_ATOM* pair = pairs; pair->name != nullptr && pair->name[0] != 0; ++pair) {
        const uint32_t hash = INDEXES::Hash(pair->name);
        const INDEXES::ENTRY* entry = indexes_->Lookup(pair->name, hash);
        if (entry == nullptr) {
            indexes_->Insert(pair->name, hash, pair->id, false);
            RecordName(pair->id, pair->name);
        } else {
            // The first id of a name wins: once "size" is known as 54, a later pair {"size", 900}
            // is rewritten to 54. Code should therefore read its id from the pair after linking.
            pair->id = entry->id;
        }
    }
}

// Without copy the table keeps the caller's pointer, so the name must outlive the table. Copied
// and uncopied names draw their ids from separate counters; a known name returns its id whatever
// copy says.
uint32_t ATOM_TABLE::Intern(const char* name, bool copy) {
    ASSERT_OWNER_THREAD();
    if (name == nullptr || name[0] == 0) return 0;
    const uint32_t hash = INDEXES::Hash(name);
    if (const INDEXES::ENTRY* entry = indexes_->Lookup(name, hash)) return entry->id;
    const char* stored = name;
    uint32_t id;
    if (copy) {
        const size_t size = std::strlen(name) + 1;
        char* heapCopy = static_cast<char*>(AllocMemory(size));
        std::memcpy(heapCopy, name, size);
        stored = heapCopy;
        id = nextCopied_++;
    } else {
        id = nextUncopied_++;
    }
    indexes_->Insert(stored, hash, id, copy);
    RecordName(id, stored);
    return id;
}

uint32_t ATOM_TABLE::InternCounted(STATIC_ATOM& pair, bool keep) {
    ASSERT_OWNER_THREAD();
    if (pair.name == nullptr || pair.name[0] == 0) {
        pair.id = 0;
        return 0;
    }
    const uint32_t hash = INDEXES::Hash(pair.name);
    if (const INDEXES::ENTRY* entry = indexes_->Lookup(pair.name, hash)) {
        pair.id = entry->id;
        return pair.id;
    }
    // A non-zero id in the pair is taken as it is. With keep, even 0 is entered as the name's id
    // instead of a new one being drawn.
    if (pair.id == 0 && !keep) pair.id = nextUncopied_++;
    indexes_->Insert(pair.name, hash, pair.id, false);
    RecordName(pair.id, pair.name);
    return pair.id;
}

uint32_t ATOM_TABLE::Find(const char* name) const {
    ASSERT_OWNER_THREAD();
    if (name == nullptr || name[0] == 0) return 0;
    const INDEXES::ENTRY* entry = indexes_->Lookup(name, INDEXES::Hash(name));
    return entry != nullptr ? entry->id : 0;
}

uint32_t ATOM_TABLE::GetId(const char* name, int32_t length, bool create, bool upper) {
    if (name == nullptr || length <= 0) return 0;
    // The name is counted, not terminated: the byte after it may not be
    // readable, so it is always copied.
    char stackCopy[80];
    char* heapCopy = nullptr;
    char* buffer = stackCopy;
    // 79 characters and the terminator just fill the 80 bytes; a length of 80 goes to the heap.
    if (length > 79) buffer = heapCopy = static_cast<char*>(AllocMemory(static_cast<size_t>(length) + 1));
    for (int32_t i = 0; i < length; ++i) {
        char c = name[i];
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        buffer[i] = c;
    }
    buffer[length] = 0;
    // Interned with a copy because the buffer ends with this call. A zero byte within the counted
    // name ends it early, as both calls read a terminated string.
    const uint32_t id = create ? Intern(buffer, true) : Find(buffer);
    FreeMemory(heapCopy);
    return id;
}

const char* ATOM_TABLE::GetName(uint32_t id) const {
    ASSERT_OWNER_THREAD();
    if (id == 0) return kEmptyName;
    if (id >= FIRST_NUMBER_ID && id <= LAST_NUMBER_ID) return kNumberName;
    const auto& runs = indexes_->runs;
    // The run before the first one that starts above id is the only one that can hold it. If a run
    // starts at 0 with 69 names, id 70 has offset 70 and so no name.
    auto next = runs.upper_bound(id);
    if (next == runs.begin()) return kEmptyName;
    auto run = std::prev(next);
    const uint64_t offset = id - run->first;
    if (offset >= run->second.size()) return kEmptyName;
    return run->second[offset];
}

// Numbers outside -0x20000000 to 0x1FFFFFFF are held at the first or last number atom. The
// unsigned addition handles negative numbers by wrapping: -1 gives NUMBER_BIAS - 1.
uint32_t ATOM_TABLE::NumberToAtom(int32_t n) {
    if (n > 0x1FFFFFFF) return LAST_NUMBER_ID;
    if (n < -0x20000000) return FIRST_NUMBER_ID;
    return static_cast<uint32_t>(n) + NUMBER_BIAS;
}

void ATOM_TABLE::RecordName(uint32_t id, const char* name) {
    ASSERT_OWNER_THREAD();
    auto& runs = indexes_->runs;
    auto next = runs.upper_bound(id);
    if (next != runs.begin()) {
        auto before = std::prev(next);
        // Computed in 64 bits so that a run ending at the highest id does not wrap to 0.
        const uint64_t end = uint64_t(before->first) + before->second.size();
        if (id < end) return;   // the id already has its name
        if (id == end) {
            before->second.push_back(name);
            // The new id may close the gap to the next run: with runs 0 to 4 and 6 to 9, adding 5
            // leaves a single run from 0 to 9.
            if (next != runs.end() && uint64_t(next->first) == uint64_t(id) + 1) {
                before->second.insert(before->second.end(), next->second.begin(), next->second.end());
                runs.erase(next);
            }
            return;
        }
    }
    // The id sits just below a run. A map key cannot be changed, so the run is rebuilt under the
    // new first id.
    if (next != runs.end() && uint64_t(next->first) == uint64_t(id) + 1) {
        std::vector<const char*> names;
        names.reserve(next->second.size() + 1);
        names.push_back(name);
        names.insert(names.end(), next->second.begin(), next->second.end());
        runs.erase(next);
        runs.emplace(id, std::move(names));
        return;
    }
    runs.emplace(id, std::vector<const char*>{name});
}

// On false, first and count are left untouched.
bool ATOM_TABLE::FindRun(uint32_t id, uint32_t* first, uint32_t* count) const {
    const auto& runs = indexes_->runs;
    auto next = runs.upper_bound(id);
    if (next == runs.begin()) return false;
    auto run = std::prev(next);
    if (uint64_t(id) - run->first >= run->second.size()) return false;
    *first = run->first;
    *count = static_cast<uint32_t>(run->second.size());
    return true;
}

ATOM_TABLE* GetGlobalAtomTable() {
    if (g_atomTable == nullptr) g_atomTable = new ATOM_TABLE;
    return g_atomTable;
}

// Returns 1 if there was a table to delete. The registered lists stay linked to each other, so the
// next GetGlobalAtomTable builds a new table from them; names interned one by one are gone.
int DeleteGlobalAtomTable() {
    if (g_atomTable == nullptr) return 0;
    delete g_atomTable;
    g_atomTable = nullptr;
    return 1;
}
