// Binding compiled code: the shared code block of an expression with its
// names and model paths resolved once, so that running it needs no
// look-ups. Also the small helpers that make text and reference cells.
#pragma once

#include "basic/variant.h"

#include <cstdint>

struct VARIANT_LIST;
class KVUI_NAMESPACE;
class DYNAMIC_OBJECT;

struct BINDING_CONTEXT {
    // The namespace names resolve in (borrowed); null: names are copied
    // unchanged for the interpreter to resolve at run time.
    KVUI_NAMESPACE* nameSpace = nullptr;
    // Copies of plain cells share their payload instead of owning a copy.
    bool borrow = false;
    // The name "_" stands for the first argument (handlers).
    bool handler = false;
};

// A new block (share count 1) with every cell bound; the shared empty
// block for an empty input; null when the memory ran out.
VARIANT_LIST* BindCompiledCode(const VARIANT_LIST* code, const BINDING_CONTEXT& context);
// Binds one cell into the raw (nil) target.
void BindCell(const BINDING_CONTEXT& context, const VARIANT& source, VARIANT& target);

// The cell becomes a reference to the object's property (the object gets
// one reference); its old value is released first.
void MakePropertyReference(VARIANT& cell, DYNAMIC_OBJECT* object, uint32_t property);

// Text space for a text cell: `length` characters and a terminating zero
// after a share count of 1; length 0 gives the shared empty text. The
// caller fills it and stores it into a cell, which then owns it.
char* NewSharedText(int32_t length);
char16_t* NewSharedWideText(int32_t length);

// A new list block (share count 1) of `count` narrow text cells.
VARIANT_LIST* MakeTextList(int32_t count, const char* const* texts);
