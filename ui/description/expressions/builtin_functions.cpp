/*
 * Builds, searches and frees one process-wide table that maps name atoms to built-in functions,
 * and defines the built-ins that mostly rewrite code at compile time. The first request for the
 * table creates every function, either from the classes here or from the factories of the other
 * groups, and later requests return the same table. A compile hook gets the cells of the argument
 * code and either edits them and sets the count to -1, or leaves the count so that a call is made
 * and Execute works on the value stack. Entries stay sorted by atom, which the binary search
 * relies on. The argument helpers at the end give run-time built-ins a shared rule for finding
 * their arguments and leaving one result.
 */
#include "ui/description/expressions/builtin_functions.h"

#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/implementation_registry.h"
#include "kvcore/interface/director_phase.h"
#include "databind/model_node.h"
#include "databind/model_path.h"
#include "databind/slots.h"
#include "ui/description/expressions/builtin_runtime.h"
#include "ui/description/expressions/expression_compiler.h"
#include "ui/description/expressions/expression_words.h"
#include "ui/description/expressions/format_builtins.h"
#include "ui/description/parse_error.h"
#include "ui/description/expressions/variant_printf.h"

namespace {

const char* const TOO_FEW_ARGUMENTS = "Too few arguments for built-in function";

// The compile-time built-ins leave their arguments as the call's values;
// nothing runs for them.
class COMPILE_TIME_BUILTIN : public BUILTIN_FUNCTION {
public:
    void Execute(EVALUATION_STACK& /*stack*/, int32_t /*count*/) override {}
};

// With exactly one argument, `finish` follows its code; any other count
// removes the argument code. No call is emitted.
class ONE_ARGUMENT_BUILTIN : public COMPILE_TIME_BUILTIN {
public:
    bool Compile(EXPRESSION_COMPILER& compiler, int32_t first, int32_t& count) override {
        const bool one = count == 1;
        if (one) {
            Finish(compiler, first);
        } else {
            // The refused call leaves no argument code behind, and the false result tells the
            // caller that nothing stands in its place.
            compiler.RemoveCells(first, compiler.OutputEnd());
        }
        count = -1;
        return one;
    }

protected:
    virtual void Finish(EXPRESSION_COMPILER& compiler, int32_t first) = 0;
};

// modelref, ref: the argument stays a reference.
class KEEP_REFERENCE_BUILTIN : public ONE_ARGUMENT_BUILTIN {
    void Finish(EXPRESSION_COMPILER& compiler, int32_t /*first*/) override { compiler.EmitOperator(OP_KEEP_REFERENCE); }
};

// propref: the argument's trailing member access yields a property
// reference.
class PROPERTY_REFERENCE_BUILTIN : public ONE_ARGUMENT_BUILTIN {
    void Finish(EXPRESSION_COMPILER& compiler, int32_t first) override {
        // Flagging comes before the next operator is emitted, so the range up to the output end
        // covers the argument's code alone.
        compiler.FlagOperators(first, compiler.OutputEnd(), 1);
        compiler.EmitOperator(OP_KEEP_REFERENCE);
    }
};

// value: the argument evaluated.
class EVALUATE_BUILTIN : public ONE_ARGUMENT_BUILTIN {
    void Finish(EXPRESSION_COMPILER& compiler, int32_t /*first*/) override { compiler.EmitOperator(OP_EVALUATE); }
};

// m_i18n, log: compiled away; the arguments are the results.
class COMPILED_AWAY_BUILTIN : public COMPILE_TIME_BUILTIN {
public:
    bool Compile(EXPRESSION_COMPILER& /*compiler*/, int32_t /*first*/, int32_t& count) override {
        // With -1 no call follows, so the values that the argument code pushes stand as the
        // result.
        count = -1;
        return true;
    }
};

// Array: a new array object holding the arguments in source order.
class ARRAY_BUILTIN : public BUILTIN_FUNCTION {
public:
    void Execute(EVALUATION_STACK& stack, int32_t count) override {
        if (count < 0) count = 0;
        // A count beyond the stack takes the whole stack, which keeps the first index from going
        // negative.
        if (count > stack.GetCount()) count = stack.GetCount();
        // With 5 values and a count of 2, first is 3: cells 3 and 4 move into the array, which
        // then becomes cell 3. With a count of 0 nothing is erased and an empty array is pushed.
        const int32_t first = stack.GetCount() - count;
        ARRAY_OBJECT* array = new ARRAY_OBJECT();
        VARIANT_ARRAY& items = array->GetItems();
        for (int32_t i = first; i < stack.GetCount(); ++i) {
            // The array can outlive this evaluation, so a value must own its data before it moves
            // in.
            stack[i].MakeOwned();
            items.AddEmpty()->MoveAssign(stack[i]);
        }
        stack.EraseIndices(first, stack.GetCount());
        // The cell takes over the reference that came with the new object; adding another would
        // leak the array.
        stack.AddEmpty()->InitObjectNoAddRef(array);
    }
    bool Compile(EXPRESSION_COMPILER& /*compiler*/, int32_t /*first*/, int32_t& /*count*/) override { return true; }
};

// Borrowed from the table, which owns the function; it is set during the build and must be cleared
// whenever the table is deleted.
BUILTIN_FUNCTION* g_array = nullptr;
BUILTIN_TABLE* g_table = nullptr;

void FreeBuiltinTableAtExit() { (void)FreeBuiltinFunctionTable(); }

HOOK_REGISTRATION g_freeBuiltinTable(PHASE_FIRST, nullptr, &FreeBuiltinTableAtExit);

// The model node "other", where built-ins publish their commands; null
// when the model registry has none.
MODEL_NODE* OtherModelNode() {
    MODEL_PATH_REGISTRY* registry = GetModelPathRegistry();
    const bool usable = registry != nullptr && registry->IsAvailable();
    IMODEL* model = usable ? registry->GetModel(MODEL_KIND_NODE, "other", 5) : nullptr;
    // The kind is checked before the cast, and a model of another kind counts as no node at all.
    return model != nullptr && model->GetKind() == MODEL_KIND_NODE ? dynamic_cast<MODEL_NODE*>(model) : nullptr;
}

}  // namespace

bool BOUNDED_BUILTIN::Compile(EXPRESSION_COMPILER& compiler, int32_t first, int32_t& count) {
    if (count < minimum_) {
        compiler.ReportError(TOO_FEW_ARGUMENTS);
        compiler.RemoveCells(first, compiler.OutputEnd());
        // The new cell stands for the removed arguments, so the surrounding expression still finds
        // a value where the call was.
        compiler.InsertCell(compiler.OutputEnd());
        count = -1;
        return false;
    }
    // Too many arguments give false as well, but here code and count stay untouched, unlike in the
    // branch above.
    return count <= maximum_;
}

int32_t BUILTIN_TABLE::Insert(uint32_t atom, std::unique_ptr<BUILTIN_FUNCTION> function) {
    int32_t index = 0;
    // The function passed in is destroyed on this return, so a pointer to it must not be used
    // afterwards.
    if (Find(atom, index)) return index;
    // Find has left the insertion index here, so inserting at it keeps the atoms ascending.
    entries_.insert(entries_.begin() + index, ENTRY{atom, std::move(function)});
    return index;
}

bool BUILTIN_TABLE::Find(uint32_t atom, int32_t& index) const {
    int32_t low = 0;
    int32_t high = int32_t(entries_.size());
    // Narrows to the first entry whose atom is not below the wanted one. For atoms 3, 7, 9 and a
    // search for 8, low goes 0 to 2, then high drops to 2: the answer is false with index 2, where
    // 8 belongs.
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (entries_[size_t(middle)].atom < atom) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    index = low;
    return low < int32_t(entries_.size()) && entries_[size_t(low)].atom == atom;
}

BUILTIN_FUNCTION* BUILTIN_TABLE::FindFunction(uint32_t atom) const {
    int32_t index = 0;
    return Find(atom, index) ? Get(index) : nullptr;
}

BUILTIN_FUNCTION* BUILTIN_TABLE::FindByName(const char* name) const {
    // Find is used rather than Intern so that looking up arbitrary names does not grow the atom
    // table; atom 0 means the name is unknown.
    const uint32_t atom = GetGlobalAtomTable()->Find(name);
    return atom != 0 ? FindFunction(atom) : nullptr;
}

BUILTIN_TABLE& BuildBuiltinFunctionTable() {
    if (g_table != nullptr) return *g_table;
    // The pointer is set only once the lambda returns, so code run during the build must not ask
    // for the table: it would start a second build.
    g_table = [] {
        BUILTIN_TABLE* built = new BUILTIN_TABLE();
        ATOM_TABLE* atoms = GetGlobalAtomTable();
        auto add = [&](const char* name, std::unique_ptr<BUILTIN_FUNCTION> function) {
            // Taken before the move, which empties the unique_ptr. It stays valid only if the name
            // is new, as Insert drops a duplicate.
            BUILTIN_FUNCTION* raw = function.get();
            built->Insert(atoms->Intern(name, false), std::move(function));
            return raw;
        };
        add("defined", NewValueBuiltin("defined"));
        add("modelref", std::make_unique<KEEP_REFERENCE_BUILTIN>());
        add("ref", std::make_unique<KEEP_REFERENCE_BUILTIN>());
        add("propref", std::make_unique<PROPERTY_REFERENCE_BUILTIN>());
        add("value", std::make_unique<EVALUATE_BUILTIN>());
        add("invert", NewReferenceBuiltin("invert"));
        add("observe", NewReferenceBuiltin("observe"));
        for (const char* name : {"min", "max", "abs", "qword", "double", "int", "len"}) add(name, NewValueBuiltin(name));
        g_array = add("Array", std::make_unique<ARRAY_BUILTIN>());
        add("Dict", NewValueBuiltin("Dict"));
        add("get_slice", NewValueBuiltin("get_slice"));
        add("exists", NewReferenceBuiltin("exists"));
        add("gcoor", NewPositionBuiltin("gcoor"));
        // Looked up once, during the build; if the node does not exist by then, the functions
        // below receive null.
        MODEL_NODE* other = OtherModelNode();
        add("distance", NewDistanceBuiltin(other));
        add("direction", NewPositionBuiltin("direction"));
        add("spheric_bearing", NewPositionBuiltin("spheric_bearing"));
        add("m_i18n", std::make_unique<COMPILED_AWAY_BUILTIN>());
        add("log", std::make_unique<COMPILED_AWAY_BUILTIN>());
        add("lower", NewValueBuiltin("lower"));
        add("upper", NewValueBuiltin("upper"));
        add("sprintf", NewPrintfBuiltin(false));
        add("format", NewPrintfBuiltin(true));
        // The name list ends with a null pointer.
        for (const char* const* name = FORMAT_BUILTIN_NAMES; *name != nullptr; ++name) {
            add(*name, NewFormatBuiltin(*name, other));
        }
        add("convert_unit", NewConvertUnitBuiltin());
        return built;
    }();
    return *g_table;
}

bool FreeBuiltinFunctionTable() {
    if (g_table == nullptr) return false;
    delete g_table;
    // Both pointers are reset together, so a later request builds a fresh table instead of using
    // freed functions.
    g_table = nullptr;
    g_array = nullptr;
    return true;
}

BUILTIN_FUNCTION* GetArrayBuiltin() {
    // Ensures the build has run, since g_array is null until then.
    BuildBuiltinFunctionTable();
    return g_array;
}

int32_t FirstArgumentIndex(const VARIANT_ARRAY& stack, int32_t count) {
    if (count <= 0 || stack.GetCount() == 0) return -1;
    // For a stack of 5, a count of 2 gives 3 and a count of 7 gives 0.
    return count >= stack.GetCount() ? 0 : stack.GetCount() - count;
}

void KeepFirstArgument(VARIANT_ARRAY& stack, int32_t first) {
    // A first of -1, meaning no arguments, leaves the stack alone.
    if (first >= 0) stack.EraseIndices(first + 1, stack.GetCount());
}
