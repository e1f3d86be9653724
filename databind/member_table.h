// MEMBER_TABLE: the names of the members an object can create on demand,
// each with the factory that makes it. A table is a static object built on
// first use from a constant array of {name, factory} pairs (optionally
// followed by the entries of another table), sorted by name in byte order.
// MEMBER_TABLE_REGISTRY lists every table built and frees their arrays at
// program exit.
//
// Main thread only; no locks.
#pragma once

#include "basic/kvstring.h"

#include <cstdint>

class IMODEL;

// Makes the member for `owner`. Setting *isNew says that the caller gets a
// new model to own; leaving it clear answers a model the owner keeps itself.
typedef IMODEL* (*MEMBER_FACTORY)(void* owner, bool* isNew);

struct MEMBER_DEF {
    const char* name;
    MEMBER_FACTORY factory;
};

class MEMBER_TABLE {
public:
    struct ENTRY {
        CSTRING name;
        MEMBER_FACTORY factory;
    };

    // The definitions must outlive the table (they are constant arrays);
    // so must `base`. Nothing is built yet, so a static table is ready
    // before any initialiser runs.
    constexpr MEMBER_TABLE(const MEMBER_DEF* defs, int32_t count, MEMBER_TABLE* base = nullptr)
        : defs_(defs), defCount_(count), base_(base) {}

    // Looks the name (length bytes) up: false when it is not a member;
    // else *model is the factory's answer for owner and *isNew its flag.
    bool CreateMember(void* owner, const char* name, int32_t length, IMODEL** model, bool* isNew);

    // The sorted entries (building the table when needed).
    int32_t GetCount();
    const ENTRY& GetAt(int32_t index);

    // Frees the built array; the next use builds it again.
    void Release();

private:
    void Build();

    const MEMBER_DEF* defs_;
    int32_t defCount_;
    MEMBER_TABLE* base_;
    ENTRY* entries_ = nullptr;
    int32_t count_ = 0;
    bool built_ = false;
};

class MEMBER_TABLE_REGISTRY {
public:
    // Adds a table that has just been built; the first one arranges the
    // release at exit.
    static void Add(MEMBER_TABLE* table);
    // Releases every listed table and empties the list.
    static void ReleaseAll();
    static int32_t GetCount();
};
