// SPRITE's record and script interface: construction and destruction, the
// property table, the getters, the methods, the icon and the provider.
// Placement and drawing are in sprite_placement.cpp.
#include "ui/elements/sprite/sprite_element.h"

#include "basic/base_atoms.h"
#include "basic/kvstring.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/model_path.h"
#include "graphics/core/layer_sprite.h"
#include "kvcore/interface/iicon_manager.h"
#include "kvcore/interface/service_ref.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/property_table.h"
#include "ui/elements/sprite/sprite_atoms.h"
#include "ui/elements/sprite/sprite_provider.h"
#include "ui/elements/text/text_atoms.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <new>

namespace {

// The zoom factor 1.0 in fixed point: a double of 1.5 becomes 1536, and SetZoomValue falls back to
// this value.
constexpr int32_t ONE = 1024;
// The model kinds of the *MODEL properties.
constexpr int32_t KIND_COMMAND = 1;
constexpr int32_t KIND_BOOL = 2;
constexpr int32_t KIND_INT = 3;
constexpr int32_t KIND_WSTRING = 7;

// The null check lets callers use GetText() straight away once this has answered true.
bool IsNarrow(const VARIANT& value) { return value.GetType() == VT_TEXT && value.GetText() != nullptr; }

// The keyword's letters begin the text, compared without regard to ASCII
// case (the text may go on).
bool BeginsWithKeyword(const char* text, const char* keyword) {
    // The keyword must be given in capitals, since only the text is folded. A text shorter than
    // the keyword fails at its terminating zero, before anything past its end is read.
    for (; *keyword != '\0'; ++text, ++keyword) {
        const char a = *text >= 'a' && *text <= 'z' ? char(*text - 32) : *text;
        if (a != *keyword) return false;
    }
    return true;
}

// A narrow text as it is, a wide one narrowed to its low bytes; else empty
// (no name).
std::string NameOf(const VARIANT& value) {
    if (IsNarrow(value)) return value.GetText();
    std::string name;
    if (value.GetType() == VT_WTEXT && value.GetWText() != nullptr) {
        // The high byte is lost, so names outside Latin-1 change: U+0141 becomes 0x41, the letter
        // "A".
        for (const char16_t* at = value.GetWText(); *at != 0; ++at) name.push_back(char(uint8_t(*at)));
    }
    return name;
}

}  // namespace

// --- Provider ---

bool ISPRITE_PROVIDER::GetProperty(uint32_t member, VARIANT& out) {
    // The answer is a raw pointer to the provider itself, which QuerySpriteProvider casts back to
    // this very type. A class that answered this id with another pointer would break that cast.
    if (member != SPRITE_PROVIDER_QUERY_ID) return DYNAMIC_OBJECT::GetProperty(member, out);
    out.SetRawPointer(this);
    return true;
}

// Takes no reference. A caller that keeps the provider must add its own, as SetProvider does.
ISPRITE_PROVIDER* QuerySpriteProvider(DYNAMIC_OBJECT* object) {
    if (object == nullptr) return nullptr;
    // Only a provider answers the query, with itself.
    return static_cast<ISPRITE_PROVIDER*>(DYNAMIC_OBJECT::GetPointerProp(object, SPRITE_PROVIDER_QUERY_ID));
}

// --- Construction ---

SPRITE::SPRITE(KVUI_LAYER* ownerLayer) : COMMON(ownerLayer) { ClearDisplayBits(USEFOCUS); }

SPRITE::~SPRITE() {
    // Resources may have been released before the destructor runs, so the release is not repeated.
    // The provider's reference is separate and is given back below in either case.
    if (!IsReleased()) ReleaseResources();
    if (provider_ != nullptr) provider_->Release();
    // The image models tell their viewers as they are destroyed.
}

SPRITE* SPRITE::ConstructGlobal() {
    auto* sprite = new SPRITE(nullptr);
    sprite->SetStaticName("__SprDisp");
    return sprite;
}

const char* SPRITE::GetClassName() { return "SPRITE"; }

// Answers null when memory runs out, since the allocation does not throw.
DYNAMIC_OBJECT* CreateSpriteElement(KVUI_LAYER& layer, uint32_t /*type*/) { return new (std::nothrow) SPRITE(&layer); }

// --- Properties ---

bool SPRITE::GetProperty(uint32_t member, VARIANT& out) {
    // The interface query has no name a table could hold.
    if (member == SPRITE_QUERY_ID) {
        out.SetRawPointer(this);
        return true;
    }
    // The sprite's own table is asked first, and what it does not answer goes on to COMMON.
    return Properties().Get(*this, member, out) || COMMON::GetProperty(member, out);
}

bool SPRITE::SetProperty(uint32_t member, const VARIANT& value) {
    // A table setter that answers false passes the write on to COMMON. PHASE relies on this for
    // values that are not wide text.
    return Properties().Set(*this, member, value) || COMMON::SetProperty(member, value);
}

const PROPERTY_TABLE<SPRITE>& SPRITE::Properties() {
    using S = SPRITE;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    // One setter serves both alignment names, and the member id tells it which axis is meant.
    constexpr auto setAlignment = [](S& e, uint32_t member, V v) {
        e.SetAlignment(member == ATOM_SP_BMPALIGN, v);
        return true;
    };
    // The image's size is read only: a value written is dropped.
    constexpr auto readOnly = [](S&, uint32_t, V) { return true; };
    // The drawn size of a loaded bitmap, else nil.
    static constexpr auto drawnSize = [](S& e, VARIANT& out, bool width) {
        // A node can exist without a bitmap, for instance when it was made while the element was
        // dropped, so both are checked.
        if (e.bitmapNode_ != nullptr && e.bitmapNode_->GetBitmap() != nullptr) {
            out.SetInt(width ? e.bitmapNode_->GetDrawnWidth() : e.bitmapNode_->GetDrawnHeight());
        } else {
            out.SetNil();
        }
    };
    // Static, so that the captureless lambdas in the table can call it without capturing it. The
    // target is the id of the property that the model is bound to, such as ATOM_SP_ICONID for
    // ICONMODEL.
    static constexpr auto bindModel = [](S& e, V v, int32_t kind, uint32_t target) {
        e.BindModelProperty(v, kind, target);
        return true;
    };

    static const PROPERTY<S> entries[] = {
        // The look.
        {"BMPALIGN", ATOM_SP_BMPALIGN, T::TEXT, nullptr, setAlignment, nullptr},
        {"BMPVALIGN", ATOM_SP_BMPVALIGN, T::TEXT, nullptr, setAlignment, nullptr},
        {"IMAGE_W", 0, T::INT, [](S& e, VARIANT& out) { out.SetInt(e.imageW_.Get()); }, readOnly, nullptr},
        {"IMAGE_H", 0, T::INT, [](S& e, VARIANT& out) { out.SetInt(e.imageH_.Get()); }, readOnly, nullptr},
        {"IMAGE_W_MODEL", 0, T::MODEL, [](S& e, VARIANT& out) { out.SetPointer(&e.imageW_); }, nullptr, nullptr},
        {"IMAGE_H_MODEL", 0, T::MODEL, [](S& e, VARIANT& out) { out.SetPointer(&e.imageH_); }, nullptr, nullptr},
        {"value", ATOM_VALUE, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             // Sets the frame without the OWN_PHASE bit, unlike a wide text written to PHASE.
             e.SetPhase(v.AsInt());
             return true;
         },
         nullptr},
        // A wide "Y", "N" or number owns the phase; any other value is the
        // element's.
        {"PHASE", ATOM_EL_PHASE, T::TEXT, nullptr,
         [](S& e, uint32_t, V v) {
             if (v.GetType() != VT_WTEXT || v.GetWText() == nullptr) return false;
             const char16_t* text = v.GetWText();
             const int32_t length = int32_t(std::char_traits<char16_t>::length(text));
             int32_t parsed = 0;
             const WSTRING_REF view(text, length);
             if (WSTRING_REF::EqualsCStr(view, u"Y")) {
                 parsed = 1;
             } else if (!WSTRING_REF::EqualsCStr(view, u"N")) {
                 // The result is not checked: a text without digits leaves parsed at 0, so it
                 // selects phase 0 just as "N" does.
                 ParseWideInt(text, length, &parsed);
             }
             // Marked before the phase is set, so that the bit is already in place when SetPhase
             // updates the element.
             e.SetDisplayBits(OWN_PHASE);
             e.SetPhase(parsed);
             return true;
         },
         nullptr},
        {"BOOL_PHASE", 0, T::BOOL, nullptr,
         [](S& e, uint32_t, V v) {
             e.SetPhase(v.ToBool() ? 1 : 0);
             return true;
         },
         nullptr},
        {"ZOOM", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             e.SetZoomValue(v);
             return true;
         },
         nullptr},
        {"ROTATE", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             // The angle is 16.16 fixed point. A double is scaled, so 1.5 becomes 98304, while
             // other types give their payload as it stands, already taken to be in that form.
             const int32_t angle =
                 v.GetType() == VT_DOUBLE ? int32_t(v.AsDouble() * 65536.0) : int32_t(v.GetPayload());
             if (angle != e.rotation) {
                 e.rotation = angle;
                 e.Invalidate();
             }
             return true;
         },
         nullptr},
        {"ANIMATE", ATOM_TX_ANIMATE, T::TEXT, nullptr,
         [](S& e, uint32_t, V v) {
             e.SetAnimation(v);
             return true;
         },
         nullptr},
        {"SHRINKTOSIZE", 0, T::FLAG, nullptr,
         [](S& e, uint32_t, V) {
             // The written value is ignored: naming the attribute is enough to turn the mode on. A
             // later numeric zoom turns it off again in SetZoom.
             e.shrinkMode_ = SHRINK_KEEP_ASPECT;
             return true;
         },
         nullptr},
        {"ZOOMTOSIZE", 0, T::FLAG, nullptr,
         [](S& e, uint32_t, V) {
             e.zoomToFit_ = true;
             return true;
         },
         nullptr},
        {"OPAQUE", 0, T::BOOL, nullptr,
         [](S& e, uint32_t, V v) {
             e.opaque_ = v.ToBool();
             return true;
         },
         nullptr},
        // The source.
        {"BMP", ATOM_EL_BMP, T::IMAGE,
         [](S& e, VARIANT& out) {
             const char* name = e.bitmapNode_ != nullptr ? e.bitmapNode_->GetName().GetText() : nullptr;
             if (name != nullptr && name[0] != '\0') {
                 out.SetString(name);
             } else {
                 out.SetNil();
             }
         },
         [](S& e, uint32_t, V v) {
             // A value that is no text gives an empty name, which removes the present bitmap.
             e.SetBitmapName(NameOf(v).c_str());
             return true;
         },
         nullptr},
        {"SIZEX", 0, T::INT, [](S& e, VARIANT& out) { drawnSize(e, out, true); }, nullptr, nullptr},
        {"SIZEY", 0, T::INT, [](S& e, VARIANT& out) { drawnSize(e, out, false); }, nullptr, nullptr},
        {"ICONINDEX", ATOM_SP_ICONINDEX, T::OBJECT, nullptr,
         [](S& e, uint32_t, V v) {
             DYNAMIC_OBJECT* object = v.GetType() == VT_OBJECT ? v.GetObject() : nullptr;
             // Writing the same object again does not reload the icon, even if the object's value
             // has changed since.
             if (object == e.iconIndex_.Get()) return true;
             e.iconIndex_.Assign(object);
             // Clearing the index leaves the icon that is shown. The next load then uses variant
             // 0.
             if (object != nullptr) e.LoadIcon();
             return true;
         },
         nullptr},
        {"ICONID", ATOM_SP_ICONID, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             // A value that is no integer resets the id to -1 without loading, so the present
             // bitmap stays until something else replaces it.
             const int32_t id = v.GetType() == VT_INT ? v.AsInt() : -1;
             if (id == e.iconId_) return true;
             e.iconId_ = id;
             if (v.GetType() == VT_INT) e.LoadIcon();
             return true;
         },
         nullptr},
        {"BOOLMODEL", ATOM_SP_BOOLMODEL, T::MODEL, nullptr,
         [](S& e, uint32_t, V v) { return bindModel(e, v, KIND_BOOL, SpriteAtoms().boolPhase); }, nullptr},
        {"ROTATEMODEL", 0, T::MODEL, nullptr,
         [](S& e, uint32_t, V v) { return bindModel(e, v, KIND_INT, SpriteAtoms().rotate); }, nullptr},
        {"ZOOMMODEL", 0, T::MODEL, nullptr,
         [](S& e, uint32_t, V v) { return bindModel(e, v, KIND_INT, SpriteAtoms().zoom); }, nullptr},
        {"PHASEMODEL", 0, T::MODEL, nullptr,
         [](S& e, uint32_t, V v) { return bindModel(e, v, KIND_INT, ATOM_EL_PHASE); }, nullptr},
        {"ICONMODEL", ATOM_SP_ICONMODEL, T::MODEL, nullptr,
         [](S& e, uint32_t, V v) { return bindModel(e, v, KIND_INT, ATOM_SP_ICONID); }, nullptr},
        {"BMPMODEL", 0, T::MODEL, nullptr,
         [](S& e, uint32_t, V v) { return bindModel(e, v, KIND_WSTRING, ATOM_EL_BMP); }, nullptr},
        {"ATTACH_SPRITE_PROVIDER", 0, T::TEXT, nullptr,
         [](S& e, uint32_t, V v) {
             if (IsNarrow(v)) e.AttachProviderByCommand(v.GetText());
             return true;
         },
         nullptr},
        {"SPRITE_PROVIDER", 0, T::OBJECT, [](S& e, VARIANT& out) { out.SetObject(e.provider_); },
         [](S& e, uint32_t, V v) {
             DYNAMIC_OBJECT* object = v.GetType() == VT_OBJECT ? v.GetObject() : nullptr;
             // Objects that do not answer the provider query are ignored, and so is nil: writing
             // nil here does not detach the present provider.
             if (ISPRITE_PROVIDER* provider = QuerySpriteProvider(object)) e.SetProvider(provider);
             return true;
         },
         nullptr},
    };
    // Built once, on the first call, and shared by the sprites. The entries are static too, so
    // they live as long as the table that is made from them.
    static const PROPERTY_TABLE<S> table(entries);
    return table;
}

// Starts by clearing the axis's two bits, so a new keyword replaces the old one. "NONE" or a value
// that is no narrow text also withdraws the given flag. Another word, such as "LEFT", keeps the
// flag with neither bit set, which differs from no alignment given.
void SPRITE::SetAlignment(bool horizontal, const VARIANT& value) {
    const uint32_t given = horizontal ? HALIGN_GIVEN : VALIGN_GIVEN;
    const uint32_t bits = horizontal ? ALIGN_RIGHT | ALIGN_CENTRE_X : ALIGN_BOTTOM | ALIGN_CENTRE_Y;
    spriteFlags_ &= ~bits;
    if (!IsNarrow(value) || BeginsWithKeyword(value.GetText(), "NONE")) {
        spriteFlags_ &= ~given;
        return;
    }
    spriteFlags_ |= given;
    const char* text = value.GetText();
    if (BeginsWithKeyword(text, horizontal ? "RIGHT" : "BOTTOM")) spriteFlags_ |= horizontal ? ALIGN_RIGHT : ALIGN_BOTTOM;
    if (BeginsWithKeyword(text, "CENTER")) spriteFlags_ |= horizontal ? ALIGN_CENTRE_X : ALIGN_CENTRE_Y;
}

// A numeric zoom and the fit modes exclude each other, so setting one here ends shrinking and
// zooming to size. The factor is kept in 16 bits, which limits it to 0 to 65535, just under 64
// times.
void SPRITE::SetZoom(int32_t value) {
    zoomX = uint16_t(value);
    zoomY = uint16_t(value);
    shrinkMode_ = SHRINK_NONE;
    zoomToFit_ = false;
    Invalidate();
}

void SPRITE::SetZoomValue(const VARIANT& value) {
    switch (value.GetType()) {
    case VT_INT: SetZoom(value.AsInt()); return;
    // Scales to the fixed point of ONE and drops the rest: 0.3 gives 307.
    case VT_DOUBLE: SetZoom(int32_t(value.AsDouble() * ONE)); return;
    case VT_TEXT:
        if (value.GetText() != nullptr) {
            const char* text = value.GetText();
            // The longer keyword must be tried first: the comparison accepts a mere beginning, so
            // "SHRINKVISIBLENOASPECT" would also match "SHRINKVISIBLE" and keep the aspect.
            if (BeginsWithKeyword(text, "SHRINKVISIBLENOASPECT")) {
                shrinkMode_ = SHRINK_EACH_AXIS;
            } else if (BeginsWithKeyword(text, "SHRINKVISIBLE")) {
                shrinkMode_ = SHRINK_KEEP_ASPECT;
            } else if (BeginsWithKeyword(text, "ZOOMVISIBLE")) {
                // Leaves the shrink mode alone, so "ZOOMVISIBLE" written after "SHRINKVISIBLE"
                // gives the same state as "SHRINKANDZOOMVISIBLE".
                zoomToFit_ = true;
            } else if (BeginsWithKeyword(text, "SHRINKANDZOOMVISIBLE")) {
                shrinkMode_ = SHRINK_KEEP_ASPECT;
                zoomToFit_ = true;
            }
            // An unknown word ends here too. It changes neither the factor nor the modes.
            Invalidate();
            return;
        }
        break;
    default: break;
    }
    // Reached by other types and by a null text: the zoom returns to 1.0 and the fit modes are
    // cleared.
    SetZoom(ONE);
}

// A non-empty narrow text names the animation to run; an empty text or another type forgets the
// name and stops it.
void SPRITE::SetAnimation(const VARIANT& value) {
    if (IsNarrow(value) && value.GetText()[0] != '\0') {
        animationName_ = CSTRING::ConstructCopy(value.GetText());
        // Without a loaded bitmap there is nothing to start yet. The name and the running flag are
        // still kept, so the wish is not lost.
        if (bitmapNode_ != nullptr && bitmapNode_->GetBitmap() != nullptr) {
            bitmapNode_->StartAnimation(animationName_.GetText());
        }
        animationRunning_ = true;
        MarkLayoutDirty();
        return;
    }
    animationName_ = CSTRING();
    StopAnimation();
}

void SPRITE::StopAnimation() {
    // The node is told to stop only when an animation was asked for and a bitmap is there to carry
    // it. The flag is cleared regardless.
    if (animationRunning_ && bitmapNode_ != nullptr && bitmapNode_->GetBitmap() != nullptr) {
        bitmapNode_->StopAnimation();
    }
    animationRunning_ = false;
    MarkLayoutDirty();
}

// Replaces the bitmap node when the name changes. An empty or null name leaves the sprite without
// a node.
void SPRITE::SetBitmapName(const char* name) {
    const bool empty = name == nullptr || name[0] == '\0';
    const char* present = bitmapNode_ != nullptr ? bitmapNode_->GetName().GetText() : nullptr;
    // The same name keeps the node, and with it the loaded bitmap and its running animation. A
    // null stored name counts as empty.
    if (bitmapNode_ != nullptr && std::strcmp(present != nullptr ? present : "", empty ? "" : name) == 0) return;
    if (bitmapNode_ == nullptr && empty) return;
    // The node's destructor takes it out of its sprite layer.
    bitmapNode_.reset();
    if (empty) return;
    bitmapNode_ = std::make_unique<LAYER_SPRITE>(name);
    // A dropped element keeps the new node with its name but loads no bitmap.
    if ((GetState() & DROPPED) != 0) return;
    // The hue is brought up to date and handed to the node before the load, so that the bitmap is
    // loaded with its hue already set.
    UpdateBinding(ATOM_EL_HUESHIFT);
    if (hueShift != 0) bitmapNode_->SetHue(hueShift);
    bitmapNode_->LoadBitmap();
    Invalidate();
}

// --- Phase ---

void SPRITE::SetPhase(int32_t value) {
    // An unchanged phase causes no update or new layout. The field has 16 bits, so values should
    // lie between -32768 and 32767.
    if (value == phase) return;
    phase = int16_t(value);
    UpdatePhase();
    MarkLayoutDirty();
}

// At least 1: a frame taller than its bitmap counts as one frame.
int32_t SPRITE::FrameCount() const { return bitmapNode_ != nullptr ? std::max(bitmapNode_->GetFrameCount(), 1) : 1; }

// --- Methods ---

int32_t SPRITE::CallMethod(uint32_t member, CALL_ARGS& frame) {
    const SPRITE_ATOMS& atoms = SpriteAtoms();
    if (member == atoms.stopAnim) {
        StopAnimation();
    } else if (member == atoms.nextPhase) {
        // Wraps after the last frame: with 3 frames, phase 2 goes to 3 % 3 = 0. FrameCount answers
        // at least 1, so the division is defined without a bitmap too.
        SetPhase((phase + 1) % FrameCount());
    } else if (member == atoms.prevPhase) {
        // Wraps the other way: with 3 frames, phase 0 goes to 2. A negative phase also goes to the
        // last frame.
        SetPhase(phase > 0 ? phase - 1 : FrameCount() - 1);
    } else {
        return COMMON::CallMethod(member, frame);
    }
    return 0;
}

// --- Icon ---

void SPRITE::LoadIcon() {
    // File and phase are copied out of the icon entry, so the service reference can end with the
    // inner block, before the property writes below run.
    CSTRING file;
    int32_t iconPhase = 0;
    bool found = false;
    {
        SERVICE_REF<IICON_MANAGER> icons;
        // The index object chooses the icon's variant by its value.
        int32_t variant = 0;
        if (DYNAMIC_OBJECT* index = iconIndex_.Get()) {
            VARIANT value;
            // An index object without an integer value leaves the variant at 0.
            if (index->GetProperty(ATOM_VALUE, value) && value.GetType() == VT_INT) variant = value.AsInt();
            value.Clear();
        }
        // If the service cannot be acquired, the icon counts as not found, the same as an unknown
        // id.
        const ICON_ENTRY* entry = icons.Acquire() ? icons->GetIconEntry(iconId_, variant) : nullptr;
        if (entry != nullptr) {
            file = entry->file;
            iconPhase = entry->phase;
            found = true;
        }
    }
    VARIANT name;
    // A missing icon gives an empty name, so the write below removes the old bitmap instead of
    // leaving a wrong one.
    name.SetString(found && file.GetText() != nullptr ? file.GetText() : "");
    SetProperty(ATOM_EL_BMP, name);
    name.Clear();
    // The phase stays as it was when no icon was found.
    if (!found) return;
    VARIANT phaseValue;
    phaseValue.SetInt(iconPhase);
    // Written after the bitmap, so the new image is in place when its frame is chosen. As an
    // integer it is declined by the sprite's PHASE setter and handled by COMMON, and so does not
    // set OWN_PHASE here.
    SetProperty(ATOM_EL_PHASE, phaseValue);
}

// --- Provider ---

void SPRITE::SetProvider(ISPRITE_PROVIDER* provider) {
    // The new reference is taken before the old one is given up. If both are the same provider and
    // this sprite holds its last reference, the other order would destroy it. Null detaches the
    // present provider.
    if (provider != nullptr) provider->AddRef();
    if (provider_ != nullptr) provider_->Release();
    provider_ = provider;
    Invalidate();
}

// Runs a command written as a path with optional arguments. "path(a,,b)" looks up "path" and calls
// it with the sprite, "a" and "b". The sprite comes first, so the command knows which one it is to
// serve.
void SPRITE::AttachProviderByCommand(const char* text) {
    VARIANT_ARRAY arguments;
    arguments.AddObject(this);
    std::string name = text;
    const size_t open = name.find('(');
    if (open != std::string::npos) {
        // The text inside, without the last character (normally ")"),
        // split at commas: empty parts dropped, blank ones kept.
        const std::string inside = name.size() > open + 1 ? name.substr(open + 1, name.size() - open - 2) : "";
        name.resize(open);
        size_t start = 0;
        // The bound includes the end: the last part stops at inside.size(), which puts start one
        // past it and ends the loop. For "a,b" the parts start at 0 and 2, and start ends at 4.
        while (start <= inside.size()) {
            size_t comma = inside.find(',', start);
            if (comma == std::string::npos) comma = inside.size();
            // Equal positions mean an empty part, from two commas in a row or one at either end.
            if (comma > start) {
                VARIANT part;
                part.SetStringN(inside.data() + start, int32_t(comma - start));
                arguments.AddCopy(part);
                part.Clear();
            }
            start = comma + 1;
        }
    }
    IMODEL* model = FindModelByPath(name.c_str(), KIND_COMMAND, 0);
    // The model must both report the call kind and really be a CALL_MODEL; otherwise the attribute
    // has no effect.
    auto* command = model != nullptr && model->GetKind() == MODEL_KIND_CALL ? dynamic_cast<CALL_MODEL*>(model) : nullptr;
    if (command == nullptr) return;
    // The command may drop the last outside reference to this sprite, so one is held until the
    // call has returned.
    DYNAMIC_OBJECT_REF keepSelf(this);
    CALL_ARGS call(&arguments, 0, arguments.GetCount(), 0);
    command->Invoke(call);
}

// --- Wide integers ---

bool ParseWideInt(const char16_t* text, int32_t length, int32_t* value) {
    // Blanks are skipped wherever they stand, even between digits: "1 234" gives 1234.
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    bool negative = false;
    bool digits = false;
    uint32_t number = 0;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if (blank(c)) continue;
        if (c >= u'0' && c <= u'9') {
            digits = true;
            // Unsigned arithmetic makes a number that is too long wrap around, where signed
            // overflow would be undefined.
            number = number * 10u + uint32_t(c - u'0');
            continue;
        }
        // The first other character after a digit ends the number, so "12px" gives 12.
        if (digits) break;
        // Before the first digit other characters are passed over, and a minus among them counts:
        // "x-5" gives -5.
        if (c == u'-') negative = true;
    }
    // Without a digit the caller's value is left untouched, so a default set beforehand survives.
    // The sign is applied in unsigned arithmetic, which lets "-2147483648" come out right.
    if (!digits) return false;
    *value = negative ? int32_t(0u - number) : int32_t(number);
    return true;
}

namespace {

// The tag of the class.
ELEMENT_TYPE_ENTRY g_spriteEntry("SPRITE", CreateSpriteElement);

}  // namespace
