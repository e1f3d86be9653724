/*
 * Keeps a list of rows drawn from a source model, through an optional filter and sort, inside a
 * list adapter that the view owns. Giving the view a source builds the adapter. A new source, a
 * new function or a script's refresh ends in Refresh, which asks the filter about each source row,
 * orders those accepted, replaces the adapter's rows and then tells its viewers. Script property
 * and method calls read those same rows or build the functions. Without an adapter the view has
 * size zero.
 */
#include "ui/description/markup/list_view.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/static_atom.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/ilist_model.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/slots.h"

#include <algorithm>
#include <vector>

namespace {

bool IsNumberAtom(uint32_t member) {
    return member >= ATOM_TABLE::FIRST_NUMBER_ID && member <= ATOM_TABLE::LAST_NUMBER_ID;
}

// A stable merge sort of the positions: it stays in range whatever the
// comparison answers.
void SortPositions(std::vector<int32_t>& order, VIEW_FUNCTION& comparison, const VARIANT_ARRAY& rows) {
    // Only positions move between `order` and this scratch array; the rows themselves stay in
    // place.
    std::vector<int32_t> merged(order.size());
    // Each pass merges neighbouring sorted runs of `width` positions. For the values 3, 1, 2 the
    // positions 0 1 2 become 1 0 2 at width 1 and 1 2 0 at width 2, which reads 1, 2, 3.
    for (size_t width = 1; width < order.size(); width *= 2) {
        for (size_t start = 0; start < order.size(); start += 2 * width) {
            // Near the end a run may be short or missing. The clamps then leave the right run
            // empty, and the left one is copied unchanged.
            const size_t middle = std::min(start + width, order.size());
            const size_t end = std::min(start + 2 * width, order.size());
            size_t left = start;
            size_t right = middle;
            size_t out = start;
            while (left < middle && right < end) {
                // The right one goes first only when it must.
                const bool rightFirst = comparison.Precedes(rows[order[right]], rows[order[left]]);
                merged[out++] = rightFirst ? order[right++] : order[left++];
            }
            while (left < middle) merged[out++] = order[left++];
            while (right < end) merged[out++] = order[right++];
        }
        order.swap(merged);
    }
}

}  // namespace

LIST_VIEW::LIST_VIEW() : DYNAMIC_OBJECT(KIND) {}

LIST_VIEW::~LIST_VIEW() {
    // The adapter's registration goes before the functions it may call.
    adapter_.reset();
    comparison_.reset();
    filter_.reset();
}

void LIST_VIEW::SetSource(ILIST_MODEL* source) {
    adapter_.reset();
    // The adapter is built with the current setting, since SetAutoRefresh passes a change on only
    // to an adapter that already exists.
    if (source != nullptr) adapter_ = std::make_unique<VIEW_LIST_ADAPTER>(source, this, autoRefresh_);
    Refresh();
}

void LIST_VIEW::SetAutoRefresh(bool on) {
    if (on == autoRefresh_) return;
    autoRefresh_ = on;
    if (adapter_ != nullptr) adapter_->SetWatching(on);
}

void LIST_VIEW::SetFunction(std::unique_ptr<VIEW_FUNCTION> function, bool comparison) {
    std::unique_ptr<VIEW_FUNCTION>& slot = comparison ? comparison_ : filter_;
    // Assigning a second owner of the same object would delete it and keep the dangling pointer,
    // so that case is caught first.
    if (slot.get() != function.get()) {
        slot = std::move(function);
    } else {
        (void)function.release();   // the same object: it stays where it is
    }
    Refresh();
}

void LIST_VIEW::Refresh() {
    ILIST_MODEL* source = GetSource();
    if (source == nullptr) return;
    // Rows gather here first, so a filter that reads this view meanwhile still finds the previous
    // ones.
    VARIANT_ARRAY collected;
    const int32_t size = source->GetSize();
    for (int32_t i = 0; i < size; ++i) {
        VARIANT row;
        source->GetItemVariant(row, i);
        if (filter_ == nullptr || filter_->Accepts(row)) collected.AddCopy(row);
        row.Clear();
    }
    VARIANT_ARRAY& rows = adapter_->GetRows();
    rows.Free();
    // Fewer than two rows need no sort and take the cheaper path, which moves them instead of
    // copying.
    if (comparison_ != nullptr && collected.GetCount() > 1) {
        std::vector<int32_t> order(size_t(collected.GetCount()));
        for (int32_t i = 0; i < collected.GetCount(); ++i) order[size_t(i)] = i;
        SortPositions(order, *comparison_, collected);
        for (int32_t position : order) rows.AddCopy(collected[position]);
    } else {
        rows.InsertMoved(0, collected, 0, collected.GetCount());
    }
    adapter_->NotifyAllItemsChanged();
}

bool LIST_VIEW::GetProperty(uint32_t member, VARIANT& out) {
    if (member == ATOM_META_LEN) {
        out.SetInt(GetSize());
        return true;
    }
    if (!IsNumberAtom(member)) return false;
    const int32_t index = ATOM_TABLE::AtomToNumber(member);
    if (index < 0 || index >= GetSize()) return false;
    out.Assign(adapter_->GetRows()[index]);
    return true;
}

bool LIST_VIEW::SetProperty(uint32_t member, const VARIANT& value) {
    static const uint32_t filter = InternStatic("filter");
    static const uint32_t sortBy = InternStatic("sort_by");
    static const uint32_t autoRefresh = InternStatic("auto_refresh");
    if (member == autoRefresh) {
        SetAutoRefresh(value.ToBool());
        return true;
    }
    if (member != filter && member != sortBy) return false;
    const bool comparison = member == sortBy;
    DYNAMIC_OBJECT* callable = nullptr;
    VARIANT resolved;
    if (value.GetType() == VT_TEXT && value.GetText() != nullptr) {
        if (comparison) {
            SetFunction(std::make_unique<VIEW_EXPRESSION_COMPARE>(this, value.GetText()), true);
        } else {
            SetFunction(std::make_unique<VIEW_EXPRESSION_FILTER>(this, value.GetText()), false);
        }
        return true;
    }
    if (value.GetType() == VT_OBJECT) {
        callable = value.GetObject();
    } else if (value.GetType() == VT_ATOM) {
        KVUI_NAMESPACE* root = GetGlobalUiNamespace();
        if (root != nullptr && root->ResolveValue(value.GetAtom(), resolved) && resolved.GetType() == VT_OBJECT) {
            callable = resolved.GetObject();
        }
    }
    // `callable` is still null for a name that resolves to no object and for other value types.
    // The old function then stays, yet the member counts as handled.
    if (callable != nullptr) {
        if (comparison) {
            SetFunction(std::make_unique<VIEW_SCRIPT_COMPARE>(callable), true);
        } else {
            SetFunction(std::make_unique<VIEW_SCRIPT_FILTER>(callable), false);
        }
    }
    // `callable` may have come from `resolved`, so this is cleared only after the function has
    // been built from it.
    resolved.Clear();
    return true;
}

int32_t LIST_VIEW::CallMethod(uint32_t member, CALL_ARGS& frame) {
    static const uint32_t getIndex = InternStatic("get_index");
    static const uint32_t refresh = InternStatic("refresh");
    if (member == refresh) {
        Refresh();
        return 0;
    }
    if (member != getIndex) return DYNAMIC_OBJECT::CallMethod(member, frame);
    int32_t found = -1;
    if (frame.count == 1) {
        // GetSize() is 0 without an adapter, so the loop body never runs with a null one.
        for (int32_t i = 0; i < GetSize(); ++i) {
            if (VARIANT::Compare(adapter_->GetRows()[i], frame.GetArg(0)) == 0) {
                found = i;
                break;
            }
        }
    }
    frame.stack->PushInt(found);
    return 1;
}
