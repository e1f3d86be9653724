// The atom table: interned names as 32-bit ids, and back.
//
// Id space (unsigned):
//   0                       no atom (the null or empty name)
//   1 .. 0x7FFFF            ids fixed by static lists
//   0x80000 upward          names interned without copying
//   0x40000000..0x7FFFFFFF  numbers: the atom of n is n + 0x60000000
//   0x80000000 upward       names interned as private heap copies
//
// Fixed vocabularies are static lists registered by static initialisers;
// the table links every registered list when it is built. One process-wide
// table exists, created by its first user. No locks: one thread only.
#pragma once

#include <cstdint>

// One entry of a static list. Linking writes the effective id back.
struct STATIC_ATOM {
    const char* name;
    uint32_t id;
};

// A static list: its pairs end at the first null or empty name. `next` is
// 0 while the record is not linked; the last linked record has next = -1.
struct STATIC_ATOM_TABLE {
    STATIC_ATOM_TABLE* next;
    STATIC_ATOM* atoms;
};

// Links the record at the head of the list of static lists (nothing when
// it is already linked) and enters its pairs into the global table if that
// is already built.
void RegisterStaticAtomTable(STATIC_ATOM_TABLE* record);

// The base vocabulary, ids 0 to 68 ("NOP" = 0, "undef" and "undefined" = 3).
extern STATIC_ATOM_TABLE BASE_ATOM_LIST;

class ATOM_TABLE {
public:
    static constexpr uint32_t FIRST_UNCOPIED_ID = 0x80000;
    static constexpr uint32_t FIRST_NUMBER_ID = 0x40000000;
    static constexpr uint32_t LAST_NUMBER_ID = 0x7FFFFFFF;
    static constexpr uint32_t NUMBER_BIAS = 0x60000000;
    static constexpr uint32_t FIRST_COPIED_ID = 0x80000000;

    // Empty indexes, then every registered static list linked.
    ATOM_TABLE();
    // Frees the copied names.
    ~ATOM_TABLE();
    ATOM_TABLE(const ATOM_TABLE&) = delete;
    ATOM_TABLE& operator=(const ATOM_TABLE&) = delete;

    // Enters the pairs by pointer and writes each name's id back.
    void LinkStaticTable(STATIC_ATOM* pairs);

    // The id of the name, interning a new one: with copy a heap copy and an
    // id from 0x80000000, else the pointer itself (it must outlive the
    // table) and an id from 0x80000. Null or empty gives 0.
    uint32_t Intern(const char* name, bool copy);
    // Enters the pair's name by pointer when it is new, with the pair's id
    // (an id of 0 becomes a fresh uncopied id unless keep is true); then
    // writes the name's id into the pair and returns it.
    uint32_t InternCounted(STATIC_ATOM& pair, bool keep);
    // The id of a known name, 0 for a null, empty or unknown one.
    uint32_t Find(const char* name) const;
    // A counted name that need not be terminated; upper maps 'a'..'z' to
    // 'A'..'Z'. create interns (copied), else only finds. Length 0 gives 0.
    uint32_t GetId(const char* name, int32_t length, bool create, bool upper);
    // The name of an id, valid as long as the table: "" for 0 and unknown
    // ids, "<number>" for number atoms.
    const char* GetName(uint32_t id) const;
    // n + 0x60000000, saturated to 0x40000000..0x7FFFFFFF.
    static uint32_t NumberToAtom(int32_t n);
    // The number of a number atom.
    static int32_t AtomToNumber(uint32_t id) { return static_cast<int32_t>(id - NUMBER_BIAS); }

    // Gives the id a name in the id index, keeping consecutive ids in one
    // run. An id that already has a name keeps it.
    void RecordName(uint32_t id, const char* name);
    // The run of consecutive named ids that holds the id: false when none.
    bool FindRun(uint32_t id, uint32_t* first, uint32_t* count) const;

private:
    struct INDEXES;   // the name index and the id runs

    INDEXES* indexes_;
    uint32_t nextUncopied_ = FIRST_UNCOPIED_ID;
    uint32_t nextCopied_ = FIRST_COPIED_ID;
};

// The process-wide table, built on first use.
ATOM_TABLE* GetGlobalAtomTable();
// Destroys the process-wide table (clean-up at shut-down); the next use
// builds a new one. 1 when a table was destroyed, 0 when none existed.
int DeleteGlobalAtomTable();
