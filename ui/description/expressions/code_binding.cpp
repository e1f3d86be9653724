/*
 * Copies compiled code into a new block while replacing names, model paths and nested code by what
 * they stand for. BindCompiledCode walks the cells and hands each to BindCell, which goes back to
 * BindCompiledCode for nested code, directly or through a name that resolves to code. What cannot
 * be resolved is copied as it is. The context decides which names resolve and whether plain cells
 * are copied or borrowed. The remaining functions build reference cells, shared text blocks and
 * text lists.
 */
#include "ui/description/expressions/code_binding.h"

#include "basic/base_atoms.h"
#include "basic/dynamic_object.h"
#include "basic/memory.h"
#include "basic/variant_list.h"
#include "databind/model_path.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/kvui_namespace.h"

#include <cstring>

namespace {

constexpr int32_t FIRST_ARGUMENT = 1;

// The number is the payload itself, not a pointer. The cast through uint32_t keeps the upper half
// zero on 64-bit platforms.
void SetArgumentReference(VARIANT& target, int32_t number) {
    target.Reset(VT_IMMEDIATE);
    target.SetPayload(uintptr_t(uint32_t(number)));
}

// The value the name resolves to in the context's namespace: a UI
// variable as its own model, so that a binding follows the variable; a
// compiled expression bound in turn; any other value as found. False when
// the name does not resolve.
bool BindName(const BINDING_CONTEXT& context, const VARIANT& source, VARIANT& target) {
    VARIANT resolved;
    if (!context.nameSpace->ResolveValue(source.GetAtom(), resolved)) return false;
    bool bound = false;
    if (resolved.GetType() == VT_OBJECT && resolved.GetObject() != nullptr &&
        resolved.GetObject()->GetKind() == UI_VARIABLE::KIND) {
        // SetPointer decides whether the name counts as bound; on false the caller copies the name
        // instead.
        bound = target.SetPointer(resolved.GetObject()->GetModel());
    } else if (resolved.GetType() == VT_CODE) {
        // When memory runs out, bound stays false and the name remains a name.
        if (VARIANT_LIST* code = BindCompiledCode(resolved.GetList(), context)) {
            target.Reset(VT_CODE);
            target.SetPayload(reinterpret_cast<uintptr_t>(code));
            bound = true;
        }
    } else {
        target.InitCopy(resolved);
        bound = true;
    }
    resolved.Clear();
    return bound;
}

}  // namespace

void BindCell(const BINDING_CONTEXT& context, const VARIANT& source, VARIANT& target) {
    switch (source.GetType()) {
    case VT_ATOM:
        // Tested before the namespace, so an entry called "_" cannot hide the handler's argument.
        // A marked name skips both steps and is copied.
        if (!source.IsMarked() && context.handler && source.GetAtom() == ATOM_UNDERSCORE) {
            SetArgumentReference(target, FIRST_ARGUMENT);
            return;
        }
        // Names resolve in the namespace; without one (or unresolved)
        // they stay names for the run time.
        if (!source.IsMarked() && context.nameSpace != nullptr && BindName(context, source, target)) return;
        break;
    case VT_MODEL_PATH: {
        // A path that finds no model yet is copied as a path by the code after the switch.
        IMODEL* model = FindModelByPath(source.GetText(), 0, 1);
        if (model != nullptr) {
            target.SetPointer(model);
            return;
        }
        break;
    }
    case VT_CODE:
        // Marked code is not entered; it is copied with its names unresolved.
        if (!source.IsMarked()) {
            VARIANT_LIST* bound = BindCompiledCode(source.GetList(), context);
            if (bound != nullptr) {
                target.Reset(VT_CODE);
                target.SetPayload(reinterpret_cast<uintptr_t>(bound));
                return;
            }
        }
        break;
    default:
        break;
    }
    if (context.borrow) {
        // A borrowed cell shares the payload of the source, so the source code must outlive the
        // bound block.
        target.InitBorrowed(source);
    } else {
        target.InitCopy(source);
        // The mark is set on the copy as well, so that it is still recognised as marked if it is
        // bound again.
        target.SetMark(source.IsMarked());
    }
}

VARIANT_LIST* BindCompiledCode(const VARIANT_LIST* code, const BINDING_CONTEXT& context) {
    if (code == nullptr || code->count == 0) return VARIANT_LIST::GetEmpty();
    VARIANT_LIST* bound = VARIANT_LIST::Allocate(code->count);
    if (bound == nullptr) return nullptr;
    const VARIANT* source = code->GetItems();
    VARIANT* target = bound->GetItems();
    // Each source cell yields exactly one cell at the same index. Jump counts in operator cells
    // rely on this and need no adjustment.
    for (uint32_t i = 0; i < code->count; ++i) BindCell(context, source[i], target[i]);
    return bound;
}

void MakePropertyReference(VARIANT& cell, DYNAMIC_OBJECT* object, uint32_t property) {
    MEMBER_REFERENCE* reference = static_cast<MEMBER_REFERENCE*>(AllocMemory(sizeof(MEMBER_REFERENCE)));
    if (reference == nullptr) return;
    // The reference is taken before the cell is cleared: the old value may hold the last one to
    // this same object. If the allocation above fails, the cell keeps its old value.
    if (object != nullptr) object->AddRef();
    reference->object = object;
    reference->member = property;
    cell.Clear();
    VALUE_OBJECT* owner = cell.Reset(VT_MEMBER_REF);
    cell.SetPayload(reinterpret_cast<uintptr_t>(reference));
    // Told last, when the payload is in place, so that whoever reacts reads a complete reference.
    VARIANT::NotifyValueObject(owner);
}

char* NewSharedText(int32_t length) {
    if (length <= 0) {
        VARIANT empty;
        empty.InitString(nullptr);
        return const_cast<char*>(empty.GetText());
    }
    // Two extra bytes hold the share count and the terminating zero. For length 3 the block has 5
    // bytes: the count at 0, text at 1 to 3, zero at 4. The caller gets the address of byte 1.
    uint8_t* block = static_cast<uint8_t*>(AllocMemory(size_t(length) + 2));
    if (block == nullptr) return nullptr;
    block[0] = 1;
    block[length + 1] = 0;
    return reinterpret_cast<char*>(block + 1);
}

// Same layout in 16-bit units: length 3 takes 5 units, or 10 bytes. The empty text is shared, so a
// caller must not write to it.
char16_t* NewSharedWideText(int32_t length) {
    if (length <= 0) {
        VARIANT empty;
        empty.InitWString(nullptr);
        return const_cast<char16_t*>(empty.GetWText());
    }
    char16_t* block = static_cast<char16_t*>(AllocMemory((size_t(length) + 2) * sizeof(char16_t)));
    if (block == nullptr) return nullptr;
    block[0] = 1;
    block[length + 1] = 0;
    return block + 1;
}

VARIANT_LIST* MakeTextList(int32_t count, const char* const* texts) {
    if (count <= 0) return VARIANT_LIST::GetEmpty();
    VARIANT_LIST* list = VARIANT_LIST::Allocate(uint32_t(count));
    if (list == nullptr) return nullptr;
    VARIANT* items = list->GetItems();
    // A null entry becomes an empty text, so the list keeps its count and positions.
    for (int32_t i = 0; i < count; ++i) items[i].SetString(texts[i] != nullptr ? texts[i] : "");
    return list;
}
