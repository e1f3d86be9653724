/*
 * Arranges children one after another along a main axis and aligns them across it. Layout measures
 * the static children into their records, grows or shrinks the main sizes to fit, measures the
 * changed ones again, computes positions and only then moves the real elements. Measure stops
 * after the first step and reports a size, which lets boxes nest. Both share contentSize_,
 * ascent_, descent_, cross_ and middle_, which MeasureChildren resets, so the placing steps depend
 * on it having run. The property setters mark the layout dirty and leave the placing to the next
 * Layout.
 */
#include "ui/lists/containers/box.h"

#include "basic/atom_table.h"
#include "basic/kvstring.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "ui/elements/align_keyword.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/property_table.h"
#include "ui/elements/text/text_atoms.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// Saturates where a plain cast to 16 bits would wrap: 40000 becomes 32767, not a negative size.
int16_t Clamp16(int64_t value) { return int16_t(std::clamp<int64_t>(value, -32768, 32767)); }

// A text equal to the word, compared on its full length.
bool TextIs(const VARIANT& value, const char* word) {
    if (value.GetType() != VT_TEXT && value.GetType() != VT_WTEXT) return false;
    CSTRING text;
    return value.ToString(text) && text.Compare(word) == 0;
}

// The text begins with the word, in any letter case.
bool StartsWithWord(const char* text, const char* word) {
    for (; *word != '\0'; ++text, ++word) {
        // Only the text is lowered, so the word must be given in lower case. A text shorter than
        // the word fails at its terminating zero. The cast is needed because tolower is undefined
        // for negative char values.
        if (std::tolower(static_cast<unsigned char>(*text)) != *word) return false;
    }
    return true;
}

// The element an object argument names, or null.
const COMMON* ChildElement(const VARIANT& argument) {
    const DYNAMIC_OBJECT* object = argument.GetObject();
    return object != nullptr && object->GetKind() == COMMON::KIND ? static_cast<const COMMON*>(object) : nullptr;
}

// The side is a template argument so that each side yields a plain function that fits into the
// property table.
template <BOX::PADDING_SIDE SIDE>
void GetPaddingOf(BOX& box, VARIANT& out) {
    out.SetInt(box.GetPadding(SIDE));
}

template <BOX::PADDING_SIDE SIDE>
bool SetPaddingOf(BOX& box, uint32_t, const VARIANT& value) {
    int32_t padding = 0;
    // A value that does not convert leaves the padding as it is, yet the property still counts as
    // handled.
    if (value.ToInt(padding)) box.SetPadding(SIDE, padding);
    return true;
}

}  // namespace

void EnterBoxWords() { BOX::Properties().Link(); }

BOX::BOX(KVUI_LAYER* ownerLayer, int32_t orientation)
    : COMMON(ownerLayer), orientation_(orientation == VERTICAL ? VERTICAL : HORIZONTAL) {
    // Marked as the binding elements are (AsBindingElement still tells
    // them apart by class).
    SetFlags(DEFINED_ELEMENT);
}

BOX::~BOX() = default;

void BOX::OnChildAdded(COMMON* child) {
    // Only children of this kind get a record, which the casts to COMMON in the layout rely on.
    if (child == nullptr || child->GetKind() != COMMON::KIND) return;
    records_.emplace_back();
    records_.back().child.Assign(child);
}

// Returns a pointer into records_, or null for a child without a record. Don't keep it across
// calls that may add or remove children.
BOX_CHILD* BOX::FindRecord(const COMMON* child) {
    for (BOX_CHILD& record : records_) {
        if (record.child.Get() == child) return &record;
    }
    return nullptr;
}

void BOX::SetMainSize(BOX_CHILD& record, int32_t size) const {
    if (Horizontal()) {
        record.width = Clamp16(size);
    } else {
        record.height = Clamp16(size);
    }
}

// --- Measuring ---

void BOX::MeasureChild(BOX_CHILD& record, int32_t availableW, int32_t availableH, int32_t forcedW, int32_t forcedH) {
    // A maximum bounds the available size, also an unbounded one.
    if (record.maxW >= 0 && (availableW < 0 || availableW > record.maxW)) availableW = record.maxW;
    // A negative size means unbounded. With a maximum of 50, both -1 and 80 become 50, while 30
    // stays.
    if (record.maxH >= 0 && (availableH < 0 || availableH > record.maxH)) availableH = record.maxH;
    int32_t desiredW = record.desiredW;
    int32_t desiredH = record.desiredH;
    // Stretching asks for the whole available cross size in place of the desired one. If that size
    // is unbounded, the child is left with no wish on this axis.
    if (record.boxAlign == ALIGN_CODE_STRETCH) {
        if (Horizontal()) {
            desiredH = availableH;
        } else {
            desiredW = availableW;
        }
    }
    COMMON* child = record.Element();
    // The slots are width, height, extent, ascent and middle, the order in which BOX::Measure
    // fills them. The -1 entries mean that a child has no such metric.
    int16_t result[5] = {0, 0, -1, -1, -1};
    child->Measure(result, availableW, availableH, forcedW >= 0 ? forcedW : desiredW, forcedH >= 0 ? forcedH : desiredH);
    // A child that came out below a minimum is measured a second time with the minimum as its
    // wanted size: at a minimum width of 40, a result of 30 leads to a request for 40.
    if (result[0] < record.minW || result[1] < record.minH) {
        const int32_t wantW = result[0] < record.minW ? record.minW : desiredW;
        const int32_t wantH = result[1] < record.minH ? record.minH : desiredH;
        child->Measure(result, availableW, availableH, wantW, wantH);
    }
    record.width = result[0];
    record.height = result[1];
    record.extent = result[2];
    record.ascent = result[3];
    record.middle = result[4];
}

// Folds one child into the running maxima. Every child counts for the cross size, but the baseline
// metrics take in just the baseline-aligned children of a horizontal box. Since nothing is lowered
// here, a child may be added again after it was measured anew.
void BOX::AddCrossMetrics(const BOX_CHILD& record) {
    const int16_t crossSize = Horizontal() ? record.height : record.width;
    int16_t& contentCross = contentSize_[Horizontal() ? 1 : 0];
    contentCross = std::max(contentCross, crossSize);
    if (!Horizontal() || record.boxAlign != ALIGN_CODE_BASELINE) return;
    cross_ = std::max(cross_, record.height);
    if (record.extent < 0) return;
    ascent_ = std::max(ascent_, record.ascent);
    // The part below the baseline. A height and extent of 14 with an ascent of 10 give a descent
    // of 4.
    descent_ = std::max<int16_t>(descent_, Clamp16(std::max(record.height, record.extent) - record.ascent));
    middle_ = std::max(middle_, record.middle);
}

void BOX::MeasureChildren(int32_t availableW, int32_t availableH) {
    // Callers subtract padding before they call, so an unbounded -1 may arrive as -11. Every
    // negative size is brought back to -1 here.
    if (availableW < 0) availableW = -1;
    if (availableH < 0) availableH = -1;
    middle_ = -1;
    ascent_ = -1;
    cross_ = -1;
    descent_ = 0;
    contentSize_[0] = 0;
    contentSize_[1] = 0;
    for (BOX_CHILD& record : records_) {
        if (record.position != BOX_CHILD::STATIC) continue;
        // A hidden child keeps its record but with zero size, so the sums and the placing need no
        // further test for it.
        if (!record.Element()->IsVisible()) {
            record.width = 0;
            record.height = 0;
            record.ascent = -1;
            record.extent = -1;
            record.middle = -1;
            continue;
        }
        MeasureChild(record, availableW, availableH, -1, -1);
        // A flexible child starts from its minimum, or from 0 without one, and not from its
        // natural size. Grow then shares out the space above that base by weight.
        if (record.flex != 0.0) SetMainSize(record, std::max(MainMin(record), 0));
        AddCrossMetrics(record);
        ContentMain() = Clamp16(int32_t(ContentMain()) + MainSize(record));
    }
    FinishCrossSize();
}

void BOX::FinishCrossSize() {
    if (!Horizontal()) {
        // The baseline of a vertical box is that of its last visible static child. With a content
        // height of 60 and a last child 20 high with an ascent of 15, it lies at 60 - 20 + 15 =
        // 55.
        for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
            if (it->position != BOX_CHILD::STATIC || !it->Element()->IsVisible()) continue;
            ascent_ = Clamp16(int32_t(contentSize_[1]) - it->height + it->ascent);
            break;
        }
        return;
    }
    // Children of height 14 with ascent 10 and height 18 with ascent 16, extents equal to the
    // heights, give ascent 16, descent 4 and cross_ 18. The line then needs 4 + 16 = 20, more than
    // either child, because their baselines must meet.
    ascent_ = std::max<int16_t>(Clamp16(int32_t(cross_) - descent_), ascent_);
    cross_ = std::max<int16_t>(Clamp16(int32_t(descent_) + ascent_), cross_);
    contentSize_[1] = std::max(cross_, contentSize_[1]);
}

// --- Flexing ---

void BOX::Grow(int32_t extra, std::vector<BOX_CHILD*>& changed) {
    // Shares extra space by weight in rounds. With 100 to give, two children of weight 1 starting
    // at 0, and a maximum of 30 on the first, round one gives 30 and 50. The remaining 20 go to
    // the second alone in round two, which ends at 70.
    if (extra <= 0) return;
    auto mayGrow = [this](const BOX_CHILD& record) {
        return record.position == BOX_CHILD::STATIC && record.flex != 0.0 && record.Element()->IsVisible() &&
               (MainMax(record) < 0 || MainSize(record) < MainMax(record));
    };
    double total = 0.0;
    for (const BOX_CHILD& record : records_) total += mayGrow(record) ? record.flex : 0.0;
    // Each round that continues leaves at least one child at its maximum.
    for (size_t round = 0; total != 0.0 && round <= records_.size(); ++round) {
        int64_t given = 0;
        bool reachedMaximum = false;
        double nextTotal = 0.0;
        for (BOX_CHILD& record : records_) {
            if (!mayGrow(record)) continue;
            double share = std::trunc(double(extra) * record.flex / total + 0.5);
            if (std::isnan(share)) share = 0.0;   // weights too large to add up
            int64_t o = int64_t(std::clamp(share, -32768.0, 32767.0));
            const int32_t size = MainSize(record);
            const int32_t maximum = MainMax(record);
            if (maximum >= 0 && size + o > maximum) {
                reachedMaximum = true;
                o = maximum - size;
            } else {
                // Only children still below their maximum carry their weight into the next round.
                nextTotal += record.flex;
            }
            if (o < 1) continue;
            SetMainSize(record, int32_t(size + o));
            // ContentMain must follow each change, because PlaceMain derives the alignment shift
            // from it.
            ContentMain() = Clamp16(ContentMain() + o);
            given += o;
            // Listed once even if several rounds change the child, so Remeasure measures it a
            // single time.
            if (std::find(changed.begin(), changed.end(), &record) == changed.end()) changed.push_back(&record);
        }
        if (!reachedMaximum) break;
        extra = int32_t(extra - given);
        if (extra <= 0) break;
        total = nextTotal;
    }
}

void BOX::Shrink(int32_t deficit, std::vector<BOX_CHILD*>& changed) {
    // Takes the deficit from the children in proportion to their sizes. Take sizes 120 and 80, a
    // deficit of 50 and a minimum of 100 on the first. Round one would take 30 and 20, but the
    // first stops at 100 and gives 20. The pool falls to 200 - 40 - 100 = 60, the second child's
    // size, and round two takes the missing 10 from it.
    auto mayShrink = [this](const BOX_CHILD& record) {
        return record.canShrink != 0 && (MainMin(record) < 0 || MainMin(record) < MainSize(record));
    };
    int64_t pool = ContentMain();
    for (const BOX_CHILD& record : records_) {
        // Children that cannot give way leave the pool, or the others would be charged too little.
        // Absolute ones were never part of ContentMain and must not be subtracted.
        if (record.position == BOX_CHILD::STATIC && !mayShrink(record)) pool -= MainSize(record);
    }
    // Each round that continues leaves at least one child at its minimum.
    for (size_t round = 0; pool > 0 && round <= records_.size(); ++round) {
        int64_t taken = 0;
        int64_t minimums = 0;
        bool reachedMinimum = false;
        for (BOX_CHILD& record : records_) {
            if (record.position != BOX_CHILD::STATIC || !mayShrink(record)) continue;
            const int32_t size = MainSize(record);
            const int32_t minimum = MainMin(record);
            // Adding half the pool before the division rounds to the nearest pixel.
            int64_t m = (int64_t(size) * deficit + pool / 2) / pool;
            if (minimum >= 0 && size - m < minimum) {
                reachedMinimum = true;
                minimums += minimum;
                m = size - minimum;
            }
            if (m < 1) continue;
            SetMainSize(record, int32_t(size - m));
            taken += m;
            if (std::find(changed.begin(), changed.end(), &record) == changed.end()) changed.push_back(&record);
        }
        deficit = int32_t(deficit - taken);
        ContentMain() = Clamp16(ContentMain() - taken);
        // If no child hit its minimum, this round has already taken the whole deficit apart from
        // rounding.
        if (!reachedMinimum) break;
        pool -= taken + minimums;
    }
}

// A new main size can change the cross size, as when text wraps in a narrower column. The new main
// size is forced on the child and its metrics join the earlier maxima, so the cross size can grow
// here but not fall.
void BOX::Remeasure(const std::vector<BOX_CHILD*>& changed, int32_t innerW, int32_t innerH) {
    for (BOX_CHILD* record : changed) {
        if (Horizontal()) {
            MeasureChild(*record, innerW, innerH, record->width, -1);
        } else {
            MeasureChild(*record, innerW, innerH, -1, record->height);
        }
        AddCrossMetrics(*record);
    }
    FinishCrossSize();
}

// --- Placing ---

int32_t BOX::BaselineOffset(int32_t height) {
    // Gives the offset that, added to ascent_, yields the common baseline measured from the top of
    // the box. Without a middle the whole line is aligned: in a height of 50 without padding, a
    // line of 20 is centred at 15. With a middle, the block of that height standing on the
    // baseline is aligned instead. Case 2 puts the baseline on the lower inner edge.
    const int32_t top = padding_[PADDING_TOP];
    int32_t inner = height - top - padding_[PADDING_BOTTOM];
    // A height smaller than the padding falls back to the content height.
    if (inner < 0) inner = contentSize_[1];
    switch ((GetState() & VALIGN_MASK) >> VALIGN_SHIFT) {
    case 0: return top + (middle_ != -1 ? middle_ - ascent_ : 0);
    case 1:
        if (middle_ == -1) return top + (inner - cross_) / 2;
        return top + (inner - middle_) / 2 - ascent_ + middle_;
    case 2: return top - ascent_ + inner;
    default: return top;
    }
}

void BOX::PlaceCrossHorizontal() {
    const int32_t top = padding_[PADDING_TOP];
    const int32_t inner = h - top - padding_[PADDING_BOTTOM];
    // Starts at the lower edge of the box so that the minimum over the children can pull it up.
    int32_t layoutY = h + y;
    int32_t bottom = INT32_MIN;
    for (BOX_CHILD& record : records_) {
        if (record.position != BOX_CHILD::STATIC) continue;
        int32_t offset = 0;
        switch (record.boxAlign) {
        case ALIGN_CODE_START: offset = top; break;
        case ALIGN_CODE_CENTRE:
            offset = record.middle == -1 ? top + (inner - record.height) / 2
                                         : top + (inner - record.middle) / 2 - record.ascent + record.middle;
            break;
        case ALIGN_CODE_END: offset = top + inner - record.height; break;
        // Lowers a child by what its ascent lacks. With ascent_ 16, a child ascent of 10 and a
        // baseline offset of 15, the child starts at 21 and its baseline lies at 31, the same as
        // 15 + 16.
        case ALIGN_CODE_BASELINE: offset = ascent_ - record.ascent + BaselineOffset(h); break;
        default: offset = 0; break;
        }
        record.y = Clamp16(int32_t(y) + offset);
        layoutY = std::min(layoutY, int32_t(record.y));
        bottom = std::max(bottom, record.y + int32_t(record.height));
    }
    layout_[1] = Clamp16(layoutY);
    // INT32_MIN still being there means that no static child was seen, and the content height is
    // then 0.
    layout_[3] = bottom == INT32_MIN ? 0 : Clamp16(int64_t(bottom) - layoutY + 1);
}

void BOX::PlaceCrossVertical() {
    const int32_t left = x + padding_[PADDING_LEFT];
    const int32_t inner = w - padding_[PADDING_LEFT] - padding_[PADDING_RIGHT];
    layout_[0] = Clamp16(left);
    for (BOX_CHILD& record : records_) {
        if (record.position != BOX_CHILD::STATIC) continue;
        int32_t childX = left;
        // In an inner width of 100, a child 40 wide moves by 30 when centred and by 60 at the end.
        // Other alignments keep the left edge.
        if (record.boxAlign == ALIGN_CODE_CENTRE) childX += (inner - record.width) / 2;
        if (record.boxAlign == ALIGN_CODE_END) childX += inner - record.width;
        record.x = Clamp16(childX);
    }
}

void BOX::PlaceMain(int32_t innerMain) {
    const bool horizontal = Horizontal();
    int32_t start = horizontal ? padding_[PADDING_LEFT] + x : padding_[PADDING_TOP] + y;
    const int32_t content = ContentMain();
    // Space is left over when nothing could grow into it. If the content could not shrink enough,
    // the difference is negative and the start moves before the inner edge.
    if (innerMain != content) {
        const uint32_t state = GetState();
        const uint32_t align = horizontal ? (state & ALIGN_MASK) >> ALIGN_SHIFT : (state & VALIGN_MASK) >> VALIGN_SHIFT;
        if (align == 1) start += (innerMain - content) / 2;
        if (align == 2) start += innerMain - content;
    }
    layout_[horizontal ? 0 : 1] = Clamp16(start);
    bool backwards = reversed_ != 0;
    // Two reversals cancel each other: a reversed box that is also inverted for a right-to-left
    // language runs forwards again.
    if (horizontal && (GetDisplay() & R2L_INVERT) != 0 && IsRightToLeftLanguage()) backwards = !backwards;
    int32_t running = start;
    auto place = [&](BOX_CHILD& record) {
        if (record.position != BOX_CHILD::STATIC) return;
        if (horizontal) {
            record.x = Clamp16(running);
        } else {
            record.y = Clamp16(running);
        }
        running += MainSize(record);
    };
    if (backwards) {
        // Only the order changes, not the start. Sizes 30 and 50 from 0 put the children at 0 and
        // 30 forwards, and at 50 and 0 backwards.
        for (auto it = records_.rbegin(); it != records_.rend(); ++it) place(*it);
    } else {
        for (BOX_CHILD& record : records_) place(record);
    }
}

// --- Layout ---

void BOX::Layout() {
    const int32_t innerW = w - padding_[PADDING_LEFT] - padding_[PADDING_RIGHT];
    const int32_t innerH = h - padding_[PADDING_TOP] - padding_[PADDING_BOTTOM];
    MeasureChildren(innerW, innerH);
    int32_t innerMain = Horizontal() ? innerW : innerH;
    // A box without a main size of its own takes the size of its content, so there is nothing to
    // grow or shrink.
    if (innerMain < 0) innerMain = ContentMain();
    std::vector<BOX_CHILD*> changed;
    if (ContentMain() > innerMain) {
        Shrink(ContentMain() - innerMain, changed);
    } else {
        Grow(innerMain - ContentMain(), changed);
    }
    // This must come before the cross placing, which reads the heights, widths and ascents that it
    // updates.
    if (!changed.empty()) Remeasure(changed, innerW, innerH);
    if (Horizontal()) {
        PlaceCrossHorizontal();
        layout_[2] = contentSize_[0];
    } else {
        PlaceCrossVertical();
        layout_[2] = Clamp16(std::max<int32_t>(innerW, contentSize_[0]));
        layout_[3] = contentSize_[1];
    }
    PlaceMain(innerMain);
    // A child may leave the box while it hears its move: walk references.
    std::vector<DYNAMIC_OBJECT_REF> held;
    for (const BOX_CHILD& record : records_) {
        if (record.position == BOX_CHILD::STATIC) held.emplace_back(record.child.Get());
    }
    for (const DYNAMIC_OBJECT_REF& hold : held) {
        // Looked up anew for each child, since moving an earlier one may have changed records_.
        BOX_CHILD* record = FindRecord(static_cast<COMMON*>(hold.Get()));
        if (record == nullptr) continue;
        COMMON* child = record->Element();
        // Copied before SetPosition, because that call may remove the record.
        const int32_t width = record->width;
        const int32_t height = record->height;
        if (record->x != child->x || record->y != child->y) child->SetPosition(record->x, record->y);
        child->SetSize(width, height);
    }
}

// Copies x, y, width and height of the content as the last Layout left them.
void BOX::GetContentLayout(int32_t rect[4]) const {
    for (int i = 0; i < 4; ++i) rect[i] = layout_[i];
}

void BOX::Measure(int16_t result[5], int32_t availableW, int32_t availableH, int32_t maxW, int32_t maxH) {
    const int32_t horizontalPadding = padding_[PADDING_LEFT] + padding_[PADDING_RIGHT];
    const int32_t verticalPadding = padding_[PADDING_TOP] + padding_[PADDING_BOTTOM];
    // A wanted size counts as forced only if it is not negative and bit 15 is clear, so -1 cut to
    // 16 bits, 65535, is not forced.
    const bool forcedW = maxW >= 0 && (maxW & 0x8000) == 0;
    const bool forcedH = maxH >= 0 && (maxH & 0x8000) == 0;
    MeasureChildren((forcedW ? maxW : availableW) - horizontalPadding, (forcedH ? maxH : availableH) - verticalPadding);
    // A size that is not forced is content plus padding: content 80 and padding 5 on both sides
    // ask for 90, and an available width of 70 cuts that to 70. Flexible children enter with their
    // base size, since nothing grows here.
    int32_t width = forcedW ? maxW : contentSize_[0] + horizontalPadding;
    int32_t height = forcedH ? maxH : contentSize_[1] + verticalPadding;
    if (availableW >= 0) width = std::min(availableW, width);
    if (availableH >= 0) height = std::min(availableH, height);
    result[0] = Clamp16(width);
    result[1] = Clamp16(height);
    result[2] = Clamp16(height);
    // cross_ stays at -1 without baseline-aligned children, and in every vertical box. The lower
    // edge then serves as the baseline.
    result[3] = cross_ > 0 ? Clamp16(int32_t(ascent_) + BaselineOffset(height)) : Clamp16(height);
    result[4] = middle_;
}

// Looks through nested boxes as well, so a dirty child deep inside reaches the outer box. Absolute
// children do not count, as they take no part in the layout.
bool BOX::NeedsLayout() {
    if ((GetState() & (DIRTY | LAYOUT_DIRTY)) != 0) return true;
    for (const BOX_CHILD& record : records_) {
        if (record.position != BOX_CHILD::STATIC) continue;
        COMMON* child = record.Element();
        if ((child->GetState() & (DIRTY | LAYOUT_DIRTY)) != 0) return true;
        BOX* box = dynamic_cast<BOX*>(child);
        if (box != nullptr && box->NeedsLayout()) return true;
    }
    return false;
}

void BOX::SyncGraphicNode() {
    Layout();
    COMMON::SyncGraphicNode();
}

void BOX::OnResized(int32_t dw, int32_t dh) {
    COMMON::OnResized(dw, dh);
    // A call without a change must not ask for another layout.
    if (dw != 0 || dh != 0) MarkLayoutDirty();
}

// --- Properties ---

bool BOX::SetProperty(uint32_t member, const VARIANT& value) {
    return Properties().Set(*this, member, value) || COMMON::SetProperty(member, value);
}

int32_t BOX::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member == ATOM_EL_SET_CHILD_PROPERTY) {
        // Unsuitable arguments are dropped without a result, and COMMON is not asked either.
        if (frame.count < 3 || frame.GetArg(0).GetType() != VT_OBJECT || frame.GetArg(1).GetType() != VT_ATOM) return 0;
        SetChildProperty(ChildElement(frame.GetArg(0)), frame.GetArg(1).GetAtom(), frame.GetArg(2));
        MarkLayoutDirty();
        return 0;
    }
    if (member == ATOM_EL_GET_CHILD_PROPERTY) {
        if (frame.count != 2) return 0;
        VARIANT* result = frame.stack->AddEmpty();
        if (frame.GetArg(0).GetType() == VT_OBJECT && frame.GetArg(1).GetType() == VT_ATOM) {
            GetChildProperty(ChildElement(frame.GetArg(0)), frame.GetArg(1).GetAtom(), *result);
        }
        // Two arguments yield one result even when their types do not fit.
        return 1;
    }
    return COMMON::CallMethod(member, frame);
}

bool BOX::GetProperty(uint32_t member, VARIANT& out) {
    return Properties().Get(*this, member, out) || COMMON::GetProperty(member, out);
}

const PROPERTY_TABLE<BOX>& BOX::Properties() {
    using B = BOX;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    static const PROPERTY<B> entries[] = {
        // "horizontal…" or "vertical…" in any letter case; other values
        // leave it.
        {"ORIENTATION", 0, T::TEXT, [](B& e, VARIANT& out) { out.SetString(e.Horizontal() ? "horizontal" : "vertical"); },
         [](B& e, uint32_t, V v) {
             if (v.GetType() == VT_TEXT && v.GetText() != nullptr) {
                 if (StartsWithWord(v.GetText(), "horizontal")) e.SetOrientation(HORIZONTAL);
                 if (StartsWithWord(v.GetText(), "vertical")) e.SetOrientation(VERTICAL);
             }
             return true;
         },
         nullptr},
        {"PADDINGLEFT", ATOM_TX_PADDINGLEFT, T::INT, GetPaddingOf<PADDING_LEFT>, SetPaddingOf<PADDING_LEFT>, nullptr},
        {"PADDINGTOP", 0, T::INT, GetPaddingOf<PADDING_TOP>, SetPaddingOf<PADDING_TOP>, nullptr},
        {"PADDINGRIGHT", ATOM_TX_PADDINGRIGHT, T::INT, GetPaddingOf<PADDING_RIGHT>, SetPaddingOf<PADDING_RIGHT>, nullptr},
        {"PADDINGBOTTOM", 0, T::INT, GetPaddingOf<PADDING_BOTTOM>, SetPaddingOf<PADDING_BOTTOM>, nullptr},
        // Read only: a write goes to COMMON.
        {"BASELINE", 0, T::INT, [](B& e, VARIANT& out) { out.SetInt(e.ascent_); }, nullptr, nullptr},
        {"REVERSED", 0, T::BOOL, [](B& e, VARIANT& out) { out.SetInt(e.reversed_); },
         [](B& e, uint32_t, V v) {
             e.SetReversed(v.ToBool());
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<B> table(entries);
    return table;
}

void BOX::SetPadding(PADDING_SIDE side, int32_t value) {
    // Negative padding becomes 0, and the upper bound keeps the value within the positive 16-bit
    // range.
    const uint16_t padding = uint16_t(std::clamp<int32_t>(value, 0, 0x7FFF));
    if (padding_[side] == padding) return;
    padding_[side] = padding;
    MarkLayoutDirty();
}

void BOX::SetOrientation(int32_t orientation) {
    orientation = orientation == VERTICAL ? VERTICAL : HORIZONTAL;
    if (orientation_ == orientation) return;
    orientation_ = orientation;
    MarkLayoutDirty();
}

void BOX::SetReversed(bool on) {
    if ((reversed_ != 0) == on) return;
    reversed_ = on ? 1 : 0;
    MarkLayoutDirty();
}

void BOX::SetChildPosition(BOX_CHILD& record, uint32_t position) {
    if (record.position == position) return;
    record.position = position;
    // A hidden child takes up no room in either mode, so its change needs no new layout.
    if (record.Element()->IsVisible()) MarkLayoutDirty();
}

bool BOX::SetChildProperty(const COMMON* child, uint32_t property, const VARIANT& value) {
    BOX_CHILD* record = FindRecord(child);
    if (record == nullptr) return false;
    int32_t number = 0;
    // Converted once for the integer properties. A value that fails leaves their fields unchanged,
    // though the call still returns true.
    const bool isNumber = value.ToInt(number);
    switch (property) {
    case ATOM_EL_DESIRED_W: if (isNumber) record->desiredW = Clamp16(number); break;
    case ATOM_EL_DESIRED_H: if (isNumber) record->desiredH = Clamp16(number); break;
    case ATOM_EL_MIN_W: if (isNumber) record->minW = Clamp16(number); break;
    case ATOM_EL_MAX_W: if (isNumber) record->maxW = Clamp16(number); break;
    case ATOM_EL_MIN_H: if (isNumber) record->minH = Clamp16(number); break;
    case ATOM_EL_MAX_H: if (isNumber) record->maxH = Clamp16(number); break;
    case ATOM_EL_FLEX: {
        double flex = 0.0;
        // A weight that is not a finite number would make every share
        // meaningless.
        if (value.ToDouble(flex) && std::isfinite(flex)) record->flex = flex;
        break;
    }
    case ATOM_EL_BOX_ALIGN: record->boxAlign = uint32_t(ParseAlignKeyword(value, nullptr)); break;
    case ATOM_EL_POSITION:
        if (TextIs(value, "static")) SetChildPosition(*record, BOX_CHILD::STATIC);
        if (TextIs(value, "absolute")) SetChildPosition(*record, BOX_CHILD::ABSOLUTE);
        // Returns here because SetChildPosition has decided by itself whether the layout is dirty.
        // Any other word leaves the position alone.
        return true;
    case ATOM_EL_CAN_SHRINK: record->canShrink = value.ToBool() ? 1 : 0; break;
    default: return false;
    }
    MarkLayoutDirty();
    return true;
}

bool BOX::GetChildProperty(const COMMON* child, uint32_t property, VARIANT& out) {
    // Cleared first, so an unknown child or property leaves nil and not an old value.
    out.SetNil();
    BOX_CHILD* record = FindRecord(child);
    if (record == nullptr) return false;
    switch (property) {
    case ATOM_EL_DESIRED_W: out.SetInt(record->desiredW); return true;
    case ATOM_EL_DESIRED_H: out.SetInt(record->desiredH); return true;
    case ATOM_EL_MIN_W: out.SetInt(record->minW); return true;
    case ATOM_EL_MAX_W: out.SetInt(record->maxW); return true;
    case ATOM_EL_MIN_H: out.SetInt(record->minH); return true;
    case ATOM_EL_MAX_H: out.SetInt(record->maxH); return true;
    case ATOM_EL_FLEX: out.SetDouble(record->flex); return true;
    case ATOM_EL_BOX_ALIGN: return true;
    case ATOM_EL_POSITION: out.SetString(record->position == BOX_CHILD::ABSOLUTE ? "absolute" : "static"); return true;
    case ATOM_EL_CAN_SHRINK: out.SetInt(record->canShrink); return true;
    default: return false;
    }
}
