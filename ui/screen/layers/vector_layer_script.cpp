// The vector layer's script interface: its properties, its methods and the
// collection of objects by tag.
#include "ui/screen/layers/vector_layer.h"

#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/core/kvlayer.h"
#include "ui/elements/align_keyword.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/property_table.h"
#include "ui/elements/text/text_atoms.h"

#include <cstring>

namespace {

const NAMED_ATOM g_getNodesByTagName("get_nodes_by_tag_name", ATOM_EL_GET_NODES_BY_TAG_NAME);
const NAMED_ATOM g_nextPage("nextpage");
const NAMED_ATOM g_prevPage("prevpage");

// A script finds a method only by a name the atom table knows: the names
// are entered with the first property a vector layer is given or asked for.
const NAMED_ATOM_SET g_vectorNames{&g_getNodesByTagName, &g_nextPage, &g_prevPage};

// The internal property that hands out the animation player.
constexpr uint32_t PLAYER_PROPERTY = 0xC0524F4C;
constexpr int32_t FULL_ALPHA = 32;

// A fraction times 32; out-of-range and NaN values give 0 instead of an
// undefined conversion.
int32_t ScaledAlpha(double fraction) {
    // 0.5 gives 16 and 1.0 gives 32; the conversion cuts off the fraction, so 0.99 gives 31.
    const double scaled = fraction * FULL_ALPHA;
    // Written as a negated range test because each comparison with NaN is false, which sends NaN
    // into this branch as well.
    if (!(scaled > -2147483648.0 && scaled < 2147483647.0)) return 0;
    return int32_t(scaled);
}

// The object itself does not count, since the climb starts at its parent. The scope is compared
// before the kind is tested, so it may be of any kind; every parent passed on the way must be a
// layer or of kind 5, otherwise the answer is false.
bool IsUnder(const DYNAMIC_OBJECT* object, const DYNAMIC_OBJECT* scope) {
    for (const DYNAMIC_OBJECT* parent = static_cast<const KVUI_OBJECT*>(object)->GetParent(); parent != nullptr;) {
        if (parent == scope) return true;
        const uint32_t kind = parent->GetKind();
        if (kind != KVUI_LAYER::KIND && kind != 5) return false;
        parent = static_cast<const KVUI_OBJECT*>(parent)->GetParent();
    }
    return false;
}

}  // namespace

void CollectByTag(const KVUI_LAYER& container, uint32_t tag, const DYNAMIC_OBJECT* scope, VARIANT_ARRAY& list) {
    for (int32_t i = 0; i < container.GetChildCount(); ++i) {
        DYNAMIC_OBJECT* child = container.GetChild(i);
        const uint32_t kind = child->GetKind();
        // The sub-layer is searched before its own tag is tested below, which puts its matches
        // ahead of it in the list.
        if (kind == KVUI_LAYER::KIND) CollectByTag(*static_cast<KVUI_LAYER*>(child), tag, scope, list);
        if (kind != KVUI_LAYER::KIND && kind != 5) continue;
        const uint32_t* childTag = static_cast<KVUI_OBJECT*>(child)->GetTag();
        // Standing in the container's child list is not enough: the parent chain is checked
        // separately, and a child whose parents do not lead to the scope is left out.
        if (childTag != nullptr && *childTag == tag && IsUnder(child, scope)) list.AddObject(child);
    }
}

bool VECTOR_LAYER::GetProperty(uint32_t member, VARIANT& out) {
    g_vectorNames.Enter();
    if (member == PLAYER_PROPERTY) {
        // Creates the player if there is none. The script side gets a bare pointer that the layer
        // still owns, valid only until the layer is destroyed.
        out.SetRawPointer(&GetOrMakePlayer());
        return true;
    }
    // The layer's own table comes first, so an entry there takes precedence over a property of the
    // same name in KVUI_LAYER.
    return Properties().Get(*this, member, out) || KVUI_LAYER::GetProperty(member, out);
}

bool VECTOR_LAYER::SetProperty(uint32_t member, const VARIANT& value) {
    g_vectorNames.Enter();
    return Properties().Set(*this, member, value) || KVUI_LAYER::SetProperty(member, value);
}

const PROPERTY_TABLE<VECTOR_LAYER>& VECTOR_LAYER::Properties() {
    using L = VECTOR_LAYER;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    // Built on the first call and shared by all vector layers. The handlers capture nothing and
    // receive the layer as their first argument.
    static const PROPERTY<L> entries[] = {
        // The scroll position from the top of the range.
        {"scrollTop", 0, T::INT, [](L& e, VARIANT& out) { out.SetInt(e.scroll_.GetValue() - e.scroll_.GetMinimum()); },
         nullptr, nullptr},
        // The scrolled range, plus the layer's height unless it wraps.
        {"scrollHeight", 0, T::INT,
         [](L& e, VARIANT& out) {
             // Content of 1000 in a height of 600 reads 1000 either way: 400 + 600 without
             // wrapping, the whole range with it. Content that fits reads as the layer's height.
             int32_t height = e.scroll_.GetMaximum() - e.scroll_.GetMinimum();
             if (!e.scroll_.Wraps()) height += e.GetLayerHeight();
             out.SetInt(height);
         },
         nullptr, nullptr},
        {"autopage", 0, T::INT, [](L& e, VARIANT& out) { out.SetInt(e.autopage_); },
         [](L& e, uint32_t, V v) {
             e.SetAutopage(v.AsInt());
             return true;
         },
         nullptr},
        {"GRAYSCALE", 0, T::BOOL, nullptr,
         [](L& e, uint32_t, V v) {
             e.GetGraphicLayer()->SetGrayscale(v.GetPayload() != 0);
             return true;
         },
         nullptr},
        // Vector layers keep their orientation: taken and ignored.
        {"ORIENTATION", 0, T::TEXT, nullptr, [](L&, uint32_t, V) { return true; }, nullptr},
        {"ENABLE", ATOM_EL_ENABLE, T::FLAG, nullptr,
         [](L& e, uint32_t, V) {
             e.SetDisabledState(0);
             return true;
         },
         nullptr},
        {"DISABLE", ATOM_EL_DISABLE, T::FLAG, nullptr,
         [](L& e, uint32_t, V) {
             e.SetDisabledState(1);
             return true;
         },
         nullptr},
        {"ALIGN", ATOM_EL_ALIGN, T::TEXT, nullptr,
         [](L& e, uint32_t, V v) {
             // Only the three alignment bits change: a keyword value of 2 is stored as 0x10, and
             // the wrap and paging bits in the same byte survive.
             e.vectorFlags_ = uint8_t((e.vectorFlags_ & ~ALIGN_MASK) |
                                      ((ParseAlignKeyword(v, nullptr) << ALIGN_SHIFT) & ALIGN_MASK));
             return true;
         },
         nullptr},
        // An integer is the focus use; another value switches a zero one on.
        {"USEFOCUS", ATOM_EL_USEFOCUS, T::INT, nullptr,
         [](L& e, uint32_t, V v) {
             if (v.GetType() == VT_INT) {
                 e.focusUse_ = int16_t(v.GetInt());
             } else if (e.focusUse_ == 0) {
                 e.focusUse_ = 1;
             }
             return true;
         },
         nullptr},
        // 0..32 as it is, another number as a fraction of 32.
        {"ALPHA", ATOM_EL_ALPHA, T::INT, nullptr,
         [](L& e, uint32_t, V v) {
             // The type matters: the integer 1 stays 1, while the number 1.0 is a fraction and
             // gives 32.
             const bool plain = v.GetType() == VT_INT && v.GetInt() >= 0 && v.GetInt() <= FULL_ALPHA;
             const int32_t alpha = plain ? v.GetInt() : ScaledAlpha(v.AsDouble());
             e.GetGraphicLayer()->SetAlpha(alpha & 0xFF);
             return true;
         },
         nullptr},
        {"CIRCULAR", 0, T::BOOL, nullptr,
         [](L& e, uint32_t, V v) {
             e.vectorFlags_ = uint8_t(v.ToBool() ? (e.vectorFlags_ | WRAP) : (e.vectorFlags_ & ~WRAP));
             // Cleared for both values, so the wrap period becomes the content extent. The scroll
             // model itself takes up the new wrapping only when Relayout next sets its range.
             e.vectorFlags_ &= uint8_t(~WINDOW_SHIFT);
             return true;
         },
         nullptr},
        {"SCROLLSPEED", ATOM_TX_SCROLLSPEED, T::INT, nullptr,
         [](L& e, uint32_t, V v) {
             // A new speed counts from the next motion on; ScrollTo and SetAutopage read it when
             // they start the player.
             e.scrollSpeed_ = uint16_t(v.AsInt());
             return true;
         },
         nullptr},
        {"ACCELERATION", 0, T::INT, nullptr,
         [](L& e, uint32_t, V v) {
             e.acceleration_ = int16_t(v.AsInt());
             return true;
         },
         nullptr},
        {"SMOOTHPAGEING", 0, T::INT, nullptr,
         [](L& e, uint32_t, V v) {
             // Only the low two bits of the number are kept: 2 is stored as 0x80, the decelerating
             // mode, and 4 becomes 0, the jump mode.
             e.vectorFlags_ = uint8_t((e.vectorFlags_ & ~PAGING_MASK) | ((v.AsInt() << PAGING_SHIFT) & PAGING_MASK));
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<L> table(entries);
    return table;
}

// The methods handled here return how many results they put on the stack: 1 for the list, 0 for
// the paging methods.
int32_t VECTOR_LAYER::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member == g_getNodesByTagName.Get()) {
        // The list is made before the arguments are looked at, so a wrong argument or an unknown
        // tag gives the script an empty list.
        ARRAY_OBJECT* list = new ARRAY_OBJECT();
        if (frame.count == 1 && frame.GetArg(0).GetType() == VT_TEXT && frame.GetArg(0).GetText() != nullptr) {
            const char* text = frame.GetArg(0).GetText();
            const uint32_t tag = GetGlobalAtomTable()->GetId(text, int32_t(std::strlen(text)), false, true);
            if (tag != 0) ::CollectByTag(*this, tag, this, list->GetItems());
        }
        frame.stack->AddObject(list);
        // Gives up the creating reference only after the list is on the stack; releasing it
        // earlier could destroy the list before it is handed over.
        list->Release();
        return 1;
    }
    if (member == g_nextPage.Get()) {
        // Goes through the same Page as the nextpage model, so a script call also does nothing
        // while the layer is autopaging.
        NextPage();
        return 0;
    }
    if (member == g_prevPage.Get()) {
        PrevPage();
        return 0;
    }
    return KVUI_LAYER::CallMethod(member, frame);
}
