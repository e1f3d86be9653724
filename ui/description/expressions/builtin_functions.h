// The built-in functions of the expression language and their table. A
// call of a bare name that the table knows hands its arguments' code to the
// built-in's compile hook, which may rewrite it or replace the call.
#pragma once

#include "ui/description/expressions/expression_interpreter.h"

#include <cstdint>
#include <memory>
#include <vector>

class EXPRESSION_COMPILER;

class BUILTIN_FUNCTION {
public:
    virtual ~BUILTIN_FUNCTION() = default;
    // Runs on the value stack: the `count` topmost values are the arguments
    // in source order; they are replaced by the results.
    virtual void Execute(EVALUATION_STACK& stack, int32_t count) = 0;
    // True when the arguments are handed over as they are: a VAR object or
    // a model reference arrives as itself, not as its current value. Only
    // functions answering true get them so.
    virtual bool WantsReferences() const { return false; }
    // After the arguments' code, from cell `first`, `count` of them: may
    // rewrite the code; a count set to -1 means the code left is the whole
    // call. The answer tells whether the call is acceptable.
    virtual bool Compile(EXPRESSION_COMPILER& compiler, int32_t first, int32_t& count) = 0;
};

// A built-in with argument bounds. A call with fewer arguments than the
// minimum is refused at compile time: it is reported, its argument code is
// removed and a nil constant takes its place. Above the maximum the call
// compiles as written (the function reads only its own arguments).
class BOUNDED_BUILTIN : public BUILTIN_FUNCTION {
public:
    static constexpr int32_t NO_MAXIMUM = 2147483647;

    BOUNDED_BUILTIN(int32_t minimum, int32_t maximum) : minimum_(minimum), maximum_(maximum) {}
    bool Compile(EXPRESSION_COMPILER& compiler, int32_t first, int32_t& count) override;
    int32_t GetMinimum() const { return minimum_; }
    int32_t GetMaximum() const { return maximum_; }

private:
    int32_t minimum_;
    int32_t maximum_;
};

// Name atoms to built-ins, in ascending atom order; owns the built-ins.
class BUILTIN_TABLE {
public:
    // Adds the built-in under the name; a name already present keeps its
    // first built-in (the new one is dropped). The entry's index.
    int32_t Insert(uint32_t atom, std::unique_ptr<BUILTIN_FUNCTION> function);
    // Binary search: true and the index when found, else false and the
    // insertion index.
    bool Find(uint32_t atom, int32_t& index) const;
    // The built-in of an atom, or null.
    BUILTIN_FUNCTION* FindFunction(uint32_t atom) const;
    // The built-in of a name (not interned when unknown), or null.
    BUILTIN_FUNCTION* FindByName(const char* name) const;
    BUILTIN_FUNCTION* Get(int32_t index) const { return entries_[size_t(index)].function.get(); }
    uint32_t GetAtom(int32_t index) const { return entries_[size_t(index)].atom; }
    int32_t GetCount() const { return int32_t(entries_.size()); }

private:
    struct ENTRY {
        uint32_t atom;
        std::unique_ptr<BUILTIN_FUNCTION> function;
    };
    std::vector<ENTRY> entries_;
};

// The stack index of the first of `count` arguments, or -1 when there is
// none: with fewer values than `count` the arguments are the whole stack.
int32_t FirstArgumentIndex(const VARIANT_ARRAY& stack, int32_t count);
// Removes every value above the first argument, which holds the result.
void KeepFirstArgument(VARIANT_ARRAY& stack, int32_t first);

// The process-wide table, built on first use; it lives until the exit hook
// frees it.
BUILTIN_TABLE& BuildBuiltinFunctionTable();
// The exit hook: deletes the table with every function in it. True when
// there was one to free.
bool FreeBuiltinFunctionTable();
// The "Array" built-in, which list literals call.
BUILTIN_FUNCTION* GetArrayBuiltin();
