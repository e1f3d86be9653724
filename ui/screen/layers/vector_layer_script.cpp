// The vector layer's script interface: its properties, its methods and the
// collection of objects by tag.
#include "ui/screen/layers/vector_layer.h"

#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/core/kvlayer.h"
#include "ui/elements/align_keyword.h"

#include <cstring>

namespace {

uint32_t Word(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

struct VECTOR_WORDS {
    uint32_t scrollTop = Word("scrollTop");
    uint32_t scrollHeight = Word("scrollHeight");
    uint32_t autopage = Word("autopage");
    uint32_t grayscale = Word("GRAYSCALE");
    uint32_t orientation = Word("ORIENTATION");
    uint32_t enable = Word("ENABLE");
    uint32_t disable = Word("DISABLE");
    uint32_t align = Word("ALIGN");
    uint32_t useFocus = Word("USEFOCUS");
    uint32_t alpha = Word("ALPHA");
    uint32_t circular = Word("CIRCULAR");
    uint32_t scrollSpeed = Word("SCROLLSPEED");
    uint32_t acceleration = Word("ACCELERATION");
    uint32_t smoothPaging = Word("SMOOTHPAGEING");
    uint32_t getNodesByTagName = Word("get_nodes_by_tag_name");
    uint32_t nextPage = Word("nextpage");
    uint32_t prevPage = Word("prevpage");
};

const VECTOR_WORDS& Words() {
    static const VECTOR_WORDS words;
    return words;
}

// The internal property that hands out the animation player.
constexpr uint32_t PLAYER_PROPERTY = 0xC0524F4C;
constexpr int32_t FULL_ALPHA = 32;

// A fraction times 32; out-of-range and NaN values give 0 instead of an
// undefined conversion.
int32_t ScaledAlpha(double fraction) {
    const double scaled = fraction * FULL_ALPHA;
    if (!(scaled > -2147483648.0 && scaled < 2147483647.0)) return 0;
    return int32_t(scaled);
}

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
        if (kind == KVUI_LAYER::KIND) CollectByTag(*static_cast<KVUI_LAYER*>(child), tag, scope, list);
        if (kind != KVUI_LAYER::KIND && kind != 5) continue;
        const uint32_t* childTag = static_cast<KVUI_OBJECT*>(child)->GetTag();
        if (childTag != nullptr && *childTag == tag && IsUnder(child, scope)) list.AddObject(child);
    }
}

bool VECTOR_LAYER::GetProperty(uint32_t member, VARIANT& out) {
    const VECTOR_WORDS& words = Words();
    if (member == words.scrollTop) {
        out.SetInt(scroll_.GetValue() - scroll_.GetMinimum());
    } else if (member == words.scrollHeight) {
        int32_t height = scroll_.GetMaximum() - scroll_.GetMinimum();
        if (!scroll_.Wraps()) height += GetLayerHeight();
        out.SetInt(height);
    } else if (member == words.autopage) {
        out.SetInt(autopage_);
    } else if (member == PLAYER_PROPERTY) {
        out.SetRawPointer(&GetOrMakePlayer());
    } else {
        return KVUI_LAYER::GetProperty(member, out);
    }
    return true;
}

bool VECTOR_LAYER::SetProperty(uint32_t member, const VARIANT& value) {
    const VECTOR_WORDS& words = Words();
    if (member == words.grayscale) {
        GetGraphicLayer()->SetGrayscale(value.GetPayload() != 0);
    } else if (member == words.orientation) {
        // Vector layers keep their orientation.
    } else if (member == words.enable || member == words.disable) {
        SetDisabledState(member == words.disable ? 1 : 0);
    } else if (member == words.align) {
        vectorFlags_ = uint8_t((vectorFlags_ & ~ALIGN_MASK) | ((ParseAlignKeyword(value, nullptr) << ALIGN_SHIFT) & ALIGN_MASK));
    } else if (member == words.useFocus) {
        if (value.GetType() == VT_INT) {
            focusUse_ = int16_t(value.GetInt());
        } else if (focusUse_ == 0) {
            focusUse_ = 1;
        }
    } else if (member == words.alpha) {
        const bool plain = value.GetType() == VT_INT && value.GetInt() >= 0 && value.GetInt() <= FULL_ALPHA;
        const int32_t alpha = plain ? value.GetInt() : ScaledAlpha(value.AsDouble());
        GetGraphicLayer()->SetAlpha(alpha & 0xFF);
    } else if (member == words.circular) {
        vectorFlags_ = uint8_t(value.ToBool() ? (vectorFlags_ | WRAP) : (vectorFlags_ & ~WRAP));
        vectorFlags_ &= uint8_t(~WINDOW_SHIFT);
    } else if (member == words.scrollSpeed) {
        scrollSpeed_ = uint16_t(value.AsInt());
    } else if (member == words.acceleration) {
        acceleration_ = int16_t(value.AsInt());
    } else if (member == words.smoothPaging) {
        vectorFlags_ = uint8_t((vectorFlags_ & ~PAGING_MASK) | ((value.AsInt() << PAGING_SHIFT) & PAGING_MASK));
    } else if (member == words.autopage) {
        SetAutopage(value.AsInt());
    } else {
        return KVUI_LAYER::SetProperty(member, value);
    }
    return true;
}

int32_t VECTOR_LAYER::CallMethod(uint32_t member, CALL_ARGS& frame) {
    const VECTOR_WORDS& words = Words();
    if (member == words.getNodesByTagName) {
        ARRAY_OBJECT* list = new ARRAY_OBJECT();
        if (frame.count == 1 && frame.GetArg(0).GetType() == VT_TEXT && frame.GetArg(0).GetText() != nullptr) {
            const char* text = frame.GetArg(0).GetText();
            const uint32_t tag = GetGlobalAtomTable()->GetId(text, int32_t(std::strlen(text)), false, true);
            if (tag != 0) ::CollectByTag(*this, tag, this, list->GetItems());
        }
        frame.stack->AddObject(list);
        list->Release();
        return 1;
    }
    if (member == words.nextPage) {
        NextPage();
        return 0;
    }
    if (member == words.prevPage) {
        PrevPage();
        return 0;
    }
    return KVUI_LAYER::CallMethod(member, frame);
}
