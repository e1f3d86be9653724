// TYPED_VALUE_CREATOR_TABLE: the creator functions by model type id that
// MODEL_NODE::FillFromValues uses to mirror a source model: a value model
// gets a MIRROR_MODEL of its interface, a command a CALL_MODEL_PROXY.
// Every id without a creator of its own leads to the fallback,
// NoValueCreator, which copies nothing.
//
// One table exists; it is made on first use and lives to the end of the
// program. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class IMODEL;
class TYPED_VALUE_CREATOR_TABLE;

struct TYPED_VALUE_CREATOR_CONTEXT {
    TYPED_VALUE_CREATOR_TABLE* table;
    // The target's child of that name and kind, or null.
    IMODEL* existing;
};

// Answers the existing child re-bound to the source when it is of the
// creator's own class; else a new model for the source (the caller owns
// it), or null.
typedef IMODEL* (*TYPED_VALUE_CREATOR)(const TYPED_VALUE_CREATOR_CONTEXT& context, IMODEL* source);

class TYPED_VALUE_CREATOR_TABLE {
public:
    // The process-wide table, made with its fourteen entries on first use.
    static TYPED_VALUE_CREATOR_TABLE* Get();
    // An empty table, then the fallback and the creators of the value
    // interfaces and of CALL_MODEL, in that order.
    static TYPED_VALUE_CREATOR_TABLE* Create();

    // Stores the creator under the type id, growing the table; new entries
    // lead to the fallback.
    void Register(int32_t typeId, TYPED_VALUE_CREATOR creator);
    // The creator for the source's type id; the fallback's for ids beyond
    // the table.
    TYPED_VALUE_CREATOR Find(IMODEL* source);
    int32_t GetSize() const { return int32_t(entries_.size()); }

private:
    TYPED_VALUE_CREATOR_TABLE() = default;

    std::vector<TYPED_VALUE_CREATOR> entries_;
};

// The fallback: answers null, so a member of a type without a creator is
// not copied.
IMODEL* NoValueCreator(const TYPED_VALUE_CREATOR_CONTEXT& context, IMODEL* source);
// A CALL_MODEL_PROXY holding the source command; an existing proxy is
// pointed at the source without notifying anybody.
IMODEL* CallModelProxyCreator(const TYPED_VALUE_CREATOR_CONTEXT& context, IMODEL* source);
