/*
 * Manages shares of reference-counted cell arrays for compiled UI values. Ownership changes go
 * through Reset, which takes over the caller's share; SetSharedValue and CompileValueText produce
 * the shares to hand over.
 */
#include "ui/description/expressions/shared_value.h"

#include "basic/kvstring.h"
#include "basic/text_types.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "ui/description/slots.h"
#include "ui/description/ui_parser.h"

SHARED_CELLS& SHARED_CELLS::operator=(SHARED_CELLS&& other) noexcept {
    // Moving a holder onto itself would otherwise release its share and then forget the array.
    if (this != &other) {
        Reset(other.cells_);
        other.cells_ = nullptr;
    }
    return *this;
}

void SHARED_CELLS::Reset(VARIANT_LIST* cells) {
    VARIANT_LIST* old = cells_;
    cells_ = cells;
    if (old != nullptr) old->Release();
}

void SetSharedValue(SHARED_CELLS& holder, const VARIANT& value) {
    if (value.GetType() == VT_CODE && value.GetList() != nullptr) {
        // The new share is taken before Reset releases the old one, so assigning the code already
        // held cannot free it in between.
        holder.Reset(value.GetList()->Share());
        return;
    }
    VARIANT_LIST* cells = VARIANT_LIST::Allocate(1);
    if (cells != nullptr) cells->GetItems()[0].InitCopy(value);
    holder.Reset(cells);
}

SHARED_CELLS CompileValueText(const VARIANT& value) {
    CSTRING text;
    if (value.GetType() == VT_TEXT && value.GetText() != nullptr) {
        text = CSTRING::ConstructCopy(value.GetText());
    } else if (value.GetType() == VT_WTEXT && value.GetWText() != nullptr) {
        text = WideToUtf8(value.GetWText());
    } else {
        return SHARED_CELLS();
    }
    UI_PARSER parser(GetGlobalUiNamespace());
    parser.UseText(text.GetText(), text.GetLength());
    return SHARED_CELLS(parser.CompileExpressionTail());
}
