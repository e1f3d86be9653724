/*
 * Places a row of controls afresh on every SyncGraphicNode. Layout works on a held copy of the
 * controls in up to three passes: measure them, squeeze them when the row is distributing and too
 * wide, then move them to their final places. The setters store the state those passes read:
 * controls_, gaps_, the alignment bits and the flags. ALIGN and CONTROL are needed before a row
 * appears.
 */
#include "ui/lists/containers/aligner.h"

#include "basic/variant.h"
#include "basic/variant_list.h"
#include "ui/elements/pixel_scale.h"

#include "basic/atom_table.h"
#include "ui/elements/align_keyword.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/property_table.h"
#include "ui/elements/text/text_atoms.h"

#include <algorithm>
#include <cstring>

namespace {

COMMON* AsElement(const VARIANT& value) {
    if (value.GetType() != VT_OBJECT || value.GetObject() == nullptr) return nullptr;
    DYNAMIC_OBJECT* object = value.GetObject();
    return object->GetKind() == COMMON::KIND ? static_cast<COMMON*>(object) : nullptr;
}

}  // namespace

void EnterAlignerWords() { ALIGNER::Properties().Link(); }

ALIGNER::ALIGNER(KVUI_LAYER* ownerLayer) : COMMON(ownerLayer) { ClearDisplayBits(USEFOCUS); }

ALIGNER::~ALIGNER() = default;

void ALIGNER::OnChildAdded(COMMON* child) {
    if (child == nullptr || child->GetKind() != COMMON::KIND) return;
    controls_.emplace_back(child);
    // A width of -1 means none of its own. SetControls turns distributing on before it adds
    // controls, so one fixed width here turns it off for the whole row.
    if (child->w != -1) distribute_ = 0;
}

void ALIGNER::Animate(int32_t /*steps*/) { Invalidate(); }

void ALIGNER::SyncGraphicNode() { Layout(); }

int32_t ALIGNER::GapAfter(int32_t index) const {
    if (gaps_.empty()) return 0;
    // With gaps 4 and 8, index 5 is cut to 1 and gives 8. The index must not be negative.
    return gaps_[size_t(std::min<int32_t>(index, int32_t(gaps_.size()) - 1))];
}

// Only the controls are reversed. GapAfter goes by the place in the row, so the first gap stays
// the leftmost one.
std::vector<DYNAMIC_OBJECT_REF> ALIGNER::RowOrder() const {
    std::vector<DYNAMIC_OBJECT_REF> order(controls_);
    if (invertR2L_ != 0) std::reverse(order.begin(), order.end());
    return order;
}

void ALIGNER::Layout() {
    // ALIGNER::Rebuild just reports visibility, so the base class is called by name.
    if ((GetState() & DROPPED) != 0 && IsVisible()) COMMON::Rebuild();
    if (IsVisible() && !controls_.empty() && alignGiven_ != 0) {
        int32_t mode = int32_t((GetState() & ALIGN_MASK) >> ALIGN_SHIFT);
        // In a right-to-left language start becomes end, so 0 turns into 2. The opposite turn, 2
        // into 0, happens only for an inverted row; centre stays.
        if (leftToRight_ == 0 && IsRightToLeftLanguage()) {
            if (mode == 0) {
                mode = 2;
            } else if (mode == 2 && invertR2L_ != 0) {
                mode = 0;
            }
        }
        // Without a width there is nothing to share out. Distributing then stays off until
        // SetControls turns it on again.
        if (distribute_ != 0 && w == -1) distribute_ = 0;
        const std::vector<DYNAMIC_OBJECT_REF> row = RowOrder();
        int32_t first = -1;
        int32_t last = 0;
        bool anyPositive = false;
        for (size_t i = 0; i < row.size(); ++i) {
            COMMON* control = static_cast<COMMON*>(row[i].Get());
            if (distribute_ != 0) {
                // Clears the share stored by an earlier layout, so that the control is measured
                // afresh and not squeezed again from its squeezed width.
                control->w = -1;
                const int32_t gapBefore = last > 0 && i > 0 ? GapAfter(int32_t(i) - 1) : 0;
                control->SetPosition(last + gapBefore, control->y);
            }
            control->Rebuild();
            control->SyncGraphicNode();
            if (control->w > 0) {
                first = anyPositive ? std::min(first, int32_t(control->x)) : control->x;
                anyPositive = true;
                last = std::max(last, control->x + int32_t(control->w));
            }
        }
        if (distribute_ != 0 && w < last - first) {
            // Example without gaps: three controls of 50 in a width of 100 give a sum of 150 and a
            // room of 100. The shares are 33, 33 and 34, because each share leaves room and each
            // width leaves sum, which hands the rounding remainder to the later controls.
            int64_t sum = 0;
            for (size_t i = 0; i < row.size(); ++i) {
                const COMMON* control = static_cast<const COMMON*>(row[i].Get());
                if (control->w > 0) sum += control->w + GapAfter(int32_t(i));
            }
            int64_t room = int64_t(w) + sum + first - last;
            if (room > 0 && sum > 0) {
                int32_t p = 0;
                for (size_t i = 0; i < row.size(); ++i) {
                    COMMON* control = static_cast<COMMON*>(row[i].Get());
                    const int32_t width = control->w;
                    if (width <= 0) continue;
                    const int64_t share = sum > 0 ? int64_t(width) * room / sum : 0;
                    room -= share;
                    control->w = int16_t(share);
                    const int32_t gapBefore = i > 0 ? GapAfter(int32_t(i) - 1) : 0;
                    control->SetPosition(p + gapBefore, control->y);
                    control->Rebuild();
                    sum -= width;
                    p = int32_t(control->x + share);
                }
                first = 0;
                last = p;
            }
        }
        rowWidth_ = last - first;
        rowX_ = x;
        // A row 60 wide in a width of 100 moves by 20 when centred and by 40 at the end. A row
        // wider than the element gets a negative shift.
        if (w != rowWidth_) {
            if (mode == 1) rowX_ += (w - rowWidth_) / 2;
            if (mode == 2) rowX_ += w - rowWidth_;
        }
        int32_t running = rowX_;
        // The final pass moves the controls to start at rowX_. One without a positive width gets a
        // position too, but takes neither room nor a gap.
        for (size_t i = 0; i < row.size(); ++i) {
            COMMON* control = static_cast<COMMON*>(row[i].Get());
            control->SetPosition(running, control->y);
            control->SyncGraphicNode();
            if (control->w > 0) running += GapAfter(int32_t(i)) + control->w;
        }
    }
    // Called by name, since the virtual SyncGraphicNode would run Layout again without end. It
    // runs also when no row was laid out.
    COMMON::SyncGraphicNode();
}

void ALIGNER::SetAlignment(int32_t mode) {
    ClearStateBits(ALIGN_MASK);
    SetStateBits((uint32_t(mode) << ALIGN_SHIFT) & ALIGN_MASK);
    alignGiven_ = 1;
    Invalidate();
}

void ALIGNER::SetVerticalAlignment(int32_t mode) {
    ClearStateBits(VALIGN_MASK);
    SetStateBits((uint32_t(mode) << VALIGN_SHIFT) & VALIGN_MASK);
    Invalidate();
}

void ALIGNER::SetPadding(const VARIANT& value) {
    gaps_.clear();
    if (value.GetType() == VT_LIST && value.GetList() != nullptr) {
        const VARIANT_LIST* list = value.GetList();
        for (uint32_t i = 0; i < list->count; ++i) {
            int32_t gap = 0;
            // An item that does not convert is left out, so the gaps after it move one place
            // forward.
            if (list->GetItems()[i].ToInt(gap)) gaps_.push_back(ToDisplayPixels(gap));
        }
        return;
    }
    int32_t gap = 0;
    if (value.GetType() != VT_NIL && value.ToInt(gap)) gaps_.push_back(ToDisplayPixels(gap));
}

void ALIGNER::SetControls(const std::vector<COMMON*>& controls) {
    controls_.clear();
    distribute_ = 1;
    for (COMMON* control : controls) OnChildAdded(control);
}

bool ALIGNER::SetProperty(uint32_t member, const VARIANT& value) {
    return Properties().Set(*this, member, value) || COMMON::SetProperty(member, value);
}

const PROPERTY_TABLE<ALIGNER>& ALIGNER::Properties() {
    using A = ALIGNER;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    static const PROPERTY<A> entries[] = {
        {"L2R", ATOM_TX_L2R, T::BOOL, nullptr,
         [](A& e, uint32_t, V v) {
             e.SetLeftToRight(v.ToBool());
             return true;
         },
         nullptr},
        {"R2L_INVERT", ATOM_EL_R2L_INVERT, T::BOOL, nullptr,
         [](A& e, uint32_t, V v) {
             e.SetInvertForRightToLeft(v.ToBool());
             return true;
         },
         nullptr},
        {"ALIGN", ATOM_EL_ALIGN, T::TEXT, nullptr,
         [](A& e, uint32_t, V v) {
             e.SetAlignment(ParseAlignKeyword(v, nullptr));
             return true;
         },
         nullptr},
        {"VALIGN", ATOM_EL_VALIGN, T::TEXT, nullptr,
         [](A& e, uint32_t, V v) {
             e.SetVerticalAlignment(ParseAlignKeyword(v, nullptr));
             return true;
         },
         nullptr},
        // One gap or a list of gaps.
        {"PADDING", ATOM_TX_PADDING, T::LIST, nullptr,
         [](A& e, uint32_t, V v) {
             e.SetPadding(v);
             return true;
         },
         nullptr},
        // One element or a list of them.
        {"CONTROL", 0, T::OBJECT, nullptr,
         [](A& e, uint32_t, V v) {
             e.SetControls(v);
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<A> table(entries);
    return table;
}

void ALIGNER::SetControls(const VARIANT& value) {
    std::vector<COMMON*> controls;
    if (value.GetType() == VT_LIST && value.GetList() != nullptr) {
        const VARIANT_LIST* list = value.GetList();
        for (uint32_t i = 0; i < list->count; ++i) {
            if (COMMON* element = AsElement(list->GetItems()[i])) controls.push_back(element);
        }
    } else if (COMMON* element = AsElement(value)) {
        controls.push_back(element);
    }
    // A value without a single element still gets here with an empty list, which removes the
    // controls.
    SetControls(controls);
}

void ALIGNER::SetInvertForRightToLeft(bool on) {
    const uint8_t invert = on && IsRightToLeftLanguage() ? 1 : 0;
    if (invert == invertR2L_) return;
    invertR2L_ = invert;
    Invalidate();
}

void DIRDISTALIGNER::SyncGraphicNode() {
    if (GetControlCount() != 2) return;
    // The references keep both controls alive while the second is moved. Neither the row layout
    // nor COMMON's own step runs here.
    DYNAMIC_OBJECT_REF firstHold(GetControl(0));
    DYNAMIC_OBJECT_REF secondHold(GetControl(1));
    const COMMON* first = GetControl(0);
    COMMON* second = GetControl(1);
    // With the first at x 10, a width of 50 and a gap of 4, the second goes to 64.
    second->SetPosition(first->x + first->w + GapAfter(0), second->y);
    second->SyncGraphicNode();
}
