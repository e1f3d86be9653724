/*
 * Plays a transition between a picture grabbed earlier and one grabbed when the effect starts, and
 * blocks the caller until it is over. CallMethod takes the script calls; DO_ANIM leads through
 * DoAnim to StartEffect, which grabs the new picture, hides the scene, hands both pictures to a
 * program of the registry and lets RunFrames repaint. Each repaint comes back through the graphic
 * layer into Draw, which reads progress_, reverse_ and current_ to choose what to paint. A picture
 * must have been grabbed first, because StartEffect does nothing without one and drops it after a
 * completed run.
 */
#include "ui/screen/layers/uieffect_layer.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/kvstring.h"
#include "basic/debug_logger.h"
#include "basic/variant_list.h"
#include "basic/outside_path.h"
#include "basic/variant_array.h"
#include "config/sysconfig.h"
#include "filesys/file_stream.h"
#include "filesys/filesys.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"
#include "filesys/stream_codes.h"
#include "filesys/filesys_root.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/kvlayer.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_holder.h"
#include "graphics/gui.h"
#include "graphics/screenshot_writer.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/common.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/property_table.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/layers/effect_parameters.h"
#include "ui/screen/layers/ui_effect_registry.h"
#include "ui/screen/layers/vector_layer.h"
#include "ui/screen/settings_node.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t ATOM_ANIM_TIME = ATOM_UI_ANIM_TIME;
// The start of the frame loop is taken this much early, so the first frame
// already moves.
constexpr uint32_t EARLY_START_MS = 25;

// The methods' names, entered with the first layer so that scripts find
// them before the first call.
const NAMED_ATOM g_clear("CLEAR");
const NAMED_ATOM g_grab("GRAB");
const NAMED_ATOM g_grabSublayers("GRAB_SUBLAYERS");
const NAMED_ATOM g_doAnim("DO_ANIM");
const NAMED_ATOM g_showGrabbed("SHOW_GRABBED");
const NAMED_ATOM g_saveBmp("SAVE_BMP");
// A UI variable's text; an effect object's time and box.
const NAMED_ATOM g_value("VALUE", ATOM_VALUE_UPPER);
const NAMED_ATOM g_time("time");
const NAMED_ATOM g_box("box");

void EnterEffectMethods() {
    for (const NAMED_ATOM* name : {&g_clear, &g_grab, &g_grabSublayers, &g_doAnim, &g_showGrabbed, &g_saveBmp}) {
        (void)name->Get();
    }
}

// "debug"/"uieffect", read at the first construction: -1 unread.
int g_uieffect = -1;

// Borrowed, never deleted here. Null selects the program's host, which is therefore not
// constructed as long as another one is installed before the first use.
UIEFFECT_HOST* g_host = nullptr;
UIEFFECT_HOST& Host() { return g_host != nullptr ? *g_host : ProgramUiEffectHost(); }

// The effect layer's graphic layer: drawn by the layer, visible while the
// layer is shown.
class UIEFFECT_GRAPHIC : public KVLAYER {
public:
    void SetOwner(UIEFFECT_LAYER* owner) { owner_ = owner; }
    // Visibility follows the layer's show state, not the visible bit that the constructor clears.
    // Without an owner the graphic counts as invisible.
    bool IsVisible() const override { return owner_ != nullptr && owner_->ShowState() != 0; }
    void DrawWith(RENDER_CONTEXT* context, intptr_t) override {
        if (owner_ != nullptr) owner_->Draw(context);
    }
    const char* GetKindName() const override { return "uieffect"; }

private:
    // Borrowed back pointer; the layer's destructor sets it to null, after which IsVisible answers
    // false and DrawWith does nothing.
    UIEFFECT_LAYER* owner_ = nullptr;
};

// Tests the stored type and converts nothing: a text "1" is no integer, so DoAnim takes it as an
// effect's name.
bool IsInteger(const VARIANT& value) { return value.GetType() == VT_INT; }

}  // namespace

UIEFFECT_HOST* SetUiEffectHost(UIEFFECT_HOST* host) {
    UIEFFECT_HOST* previous = g_host;
    g_host = host;
    return previous;
}

void ForgetUiEffectSetting() { g_uieffect = -1; }

int32_t EaseEffectProgress(int32_t percent) {
    const double pi = 3.14159265358979323846;
    // Maps 0 to 0, 25 to 15, 50 to 50, 75 to 85 and 100 to 100. For 25 the cosine gives 70.7, cut
    // to 70, and 50 - 35 is 15. Inputs from 1 to 99 stay within 1 to 99, because the cut cosine
    // term is then at most 99 and its half at most 49; so an eased frame never looks like an end
    // point to Draw.
    return 50 - int32_t(100.0 * std::cos(pi * double(percent) / 100.0)) / 2;
}

UIEFFECT_LAYER::UIEFFECT_LAYER() : KVUI_LAYER(std::make_unique<UIEFFECT_GRAPHIC>()) {
    static_cast<UIEFFECT_GRAPHIC*>(GetGraphicLayer())->SetOwner(this);
    GetGraphicLayer()->SetVisibleBit(false);
    // -1 means that no effect is running; 0 to 100 is the progress of a running one.
    progress_.Set(-1);
    EnterEffectMethods();
    if (g_uieffect < 0) {
        SYSCONFIG* config = GetSysConfig();
        // The setting is read once for all layers. It counts as on when there is no configuration
        // or no entry, since the default is 1.
        g_uieffect = config == nullptr || config->GetIntW(u"debug", u"uieffect", 1) != 0 ? 1 : 0;
    }
}

UIEFFECT_LAYER::~UIEFFECT_LAYER() {
    // The graphic layer was handed to the base class, which is destroyed after this class's
    // members, so it must stop calling back before the pictures go.
    static_cast<UIEFFECT_GRAPHIC*>(GetGraphicLayer())->SetOwner(nullptr);
    grabbed_.reset();
    newPicture_.reset();
}

bool UIEFFECT_LAYER::EffectsOn() {
    // Only a setting read as 0 switches effects off here; the unread value -1 passes.
    if (g_uieffect == 0) return false;
    KVUI_SCREEN* screen = GetCurrentScreen();
    return screen == nullptr || screen->GetSettings().AreEffectsEnabled();
}

int32_t UIEFFECT_LAYER::EffectiveDuration(int32_t duration) {
    // At least 1, because RunFrames divides by the duration.
    if (duration <= 0) return 1;
    if (duration > LONGEST_EFFECT_MS) {
        LOG(kvui, 2, "UI effect of %d ms cut to %d ms", int(duration), int(LONGEST_EFFECT_MS));
        return LONGEST_EFFECT_MS;
    }
    return duration;
}

bool UIEFFECT_LAYER::GetProperty(uint32_t member, VARIANT& out) {
    if (member != ATOM_ANIM_TIME) return false;
    // Hands out the address of the model inside this layer, not a copy of the number, so the
    // reader sees later changes; the pointer is good only while the layer lives.
    out.SetPointer(&progress_);
    return true;
}

void UIEFFECT_LAYER::HandleEvent(UI_EVENT&) {}

int32_t UIEFFECT_LAYER::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member == g_clear.Get()) {
        Clear(frame.count >= 1 && frame.GetArg(0).ToBool());
    } else if (member == g_grab.Get() || member == g_grabSublayers.Get()) {
        if (EffectsOn()) Grab(member == g_grab.Get());
    } else if (member == g_doAnim.Get()) {
        if (EffectsOn()) return DoAnim(frame);
    } else if (member == g_showGrabbed.Get()) {
        // Without an argument the grabbed picture is switched off.
        showGrabbed_ = frame.count >= 1 && frame.GetArg(0).AsInt() != 0;
        if (showGrabbed_) PrepareGrabbedForDrawing();
        GetGraphicLayer()->Invalidate();
    } else if (member == g_saveBmp.Get()) {
        // SAVE_BMP is the one method here that pushes a result, and it returns 1 where the others
        // return 0. A missing name gives 3, the code SaveBmp uses for a name it cannot use.
        frame.stack->PushInt(frame.count >= 1 ? SaveBmp(frame.GetArg(0)) : 3);
        return 1;
    } else {
        return KVUI_LAYER::CallMethod(member, frame);
    }
    return 0;
}

void UIEFFECT_LAYER::Clear(bool drop) {
    if (drop) {
        grabbed_.reset();
        return;
    }
    if (!EffectsOn()) return;
    const NODE_SIZE size = GetGraphicLayer()->GetSize();
    // The solid picture stands in for a grabbed one, so that an effect can start from a blank
    // image. StartEffect accepts it only if the layer is as large as the display.
    auto empty = std::make_unique<SPRITE_HOLDER>();
    empty->GetSprite()->CreateSolid(size.width, size.height, 0, false);
    grabbed_ = std::move(empty);
}

void UIEFFECT_LAYER::Grab(bool wholeScreen) {
    grabbed_ = Host().Grab(*this, wholeScreen);
    if (showGrabbed_) PrepareGrabbedForDrawing();
}

void UIEFFECT_LAYER::PrepareGrabbedForDrawing() {
    if (grabbed_ == nullptr) return;
    const KVLAYER* graphic = GetGraphicLayer();
    // Places the picture relative to the layer: with offset 5 and position 20 the sprite goes to
    // -15. The values are taken now, so they have to be computed again when the layer moves.
    grabbed_->GetSprite()->SetPosition(int16_t(graphic->GetOffsetX() - graphic->GetPosition().x),
                                       int16_t(graphic->GetOffsetY() - graphic->GetPosition().y), 0);
}

int32_t UIEFFECT_LAYER::DoAnim(CALL_ARGS& frame) {
    KVUI_SCREEN* screen = GetCurrentScreen();
    const int32_t defaultDuration = screen != nullptr ? screen->GetSettings().GetAnimTime() : SETTINGS_NODE::DEFAULT_ANIM_TIME;
    if (frame.count < 1) return 0;
    const VARIANT& first = frame.GetArg(0);
    // An integer selects a built-in effect with the default duration; further arguments are not
    // read. Otherwise the arguments are name, reverse, parameters and duration.
    if (IsInteger(first)) {
        StartBuiltinEffect(first.AsInt(), defaultDuration);
        return 0;
    }
    CSTRING name;
    first.ToString(name);
    EFFECT effect;
    effect.name = name.GetText() != nullptr ? name.GetText() : "";
    effect.reverse = frame.count >= 2 && frame.GetArg(1).ToBool();
    // Points into the call's arguments without a copy. That holds because StartEffect finishes
    // before DoAnim returns.
    effect.parameters = frame.count >= 3 ? &frame.GetArg(2) : nullptr;
    effect.duration = frame.count >= 4 ? frame.GetArg(3).AsInt() : defaultDuration;
    StartEffect(effect);
    return 0;
}

void UIEFFECT_LAYER::StartBuiltinEffect(int32_t n, int32_t duration) {
    static const char* const table[] = {"vert_scroll"};
    EFFECT effect;
    // 0 is entry 0 forward and 1 is entry 0 backward; 2 is already past the table. The sign test
    // below is needed as well, since -1 / 2 is 0 and would otherwise pick entry 0.
    const int32_t entry = n / 2;
    // A number outside the table names no effect.
    effect.name = n >= 0 && entry < int32_t(sizeof table / sizeof table[0]) ? table[entry] : "";
    effect.duration = duration;
    effect.reverse = (n & 1) != 0;
    StartEffect(effect);
}

void UIEFFECT_LAYER::ForEachSubLayer(void (*visit)(KVUI_LAYER&, void*), void* context) {
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        DYNAMIC_OBJECT* child = GetChild(i);
        if (child != nullptr && child->GetKind() == KVUI_LAYER::KIND) visit(*static_cast<KVUI_LAYER*>(child), context);
    }
}

void UIEFFECT_LAYER::HideSceneLayers() {
    hiddenScene_.clear();
    KVUI_SCREEN* screen = GetCurrentScreen();
    if (screen == nullptr) return;
    const NODE_VECTOR& nodes = screen->GetRoot()->GetChildren();
    for (KVNODE* node : nodes) {
        auto* layer = dynamic_cast<KVLAYER*>(node);
        // Skips this layer's graphic, which has to paint the effect, and layers that are already
        // hidden, so that ShowSceneLayers brings back exactly those hidden here.
        if (layer == nullptr || layer == GetGraphicLayer() || !layer->IsVisible()) continue;
        layer->Invalidate();
        layer->SetVisibleBit(false);
        hiddenScene_.push_back(layer);
    }
}

void UIEFFECT_LAYER::ShowSceneLayers() {
    for (KVLAYER* layer : hiddenScene_) {
        layer->SetVisibleBit(true);
        layer->Invalidate();
    }
    hiddenScene_.clear();
}

// Takes back a start that failed after the scene was hidden. The grabbed picture is kept, so a
// later DO_ANIM can still begin from it. HoldBackIdleWork needs no undoing, as StartEffect calls
// it only after the last point of failure.
void UIEFFECT_LAYER::Abandon(const std::vector<KVUI_LAYER*>& hiddenSubLayers) {
    progress_.Set(-1);
    current_ = nullptr;
    ShowSceneLayers();
    for (KVUI_LAYER* layer : hiddenSubLayers) layer->OnActiveChanged(false);
}

void UIEFFECT_LAYER::StartEffect(const EFFECT& effect) {
    UIEFFECT_HOST& host = Host();
    if (!EffectsOn() || grabbed_ == nullptr) return;
    // Both pictures have to cover the display. A picture from GRAB_SUBLAYERS has the layer's size
    // and passes only if that is the display's size.
    if (grabbed_->GetWidth() != host.DisplayWidth() || grabbed_->GetHeight() != host.DisplayHeight()) return;

    // Notes the sub-layers that are inactive before the effect. All sub-layers are activated
    // further down, and this list tells which of them to deactivate again.
    std::vector<KVUI_LAYER*> hiddenSubLayers;
    ForEachSubLayer(
        [](KVUI_LAYER& layer, void* context) {
            if (layer.IsVisible()) {
                layer.OnActiveChanged(false);
            } else {
                static_cast<std::vector<KVUI_LAYER*>*>(context)->push_back(&layer);
            }
        },
        &hiddenSubLayers);
    // Grabbed before the scene is hidden, or the new picture would lack it. current_ is set only
    // afterwards, because Draw paints no effect picture while it is null.
    newPicture_ = host.Grab(*this, true);
    if (newPicture_ == nullptr || !GetGraphicLayer()->IsVisible()) return;
    HideSceneLayers();
    ForEachSubLayer([](KVUI_LAYER& layer, void*) { layer.OnActiveChanged(true); }, nullptr);

    current_ = FindUiEffect(effect.name);
    if (current_ == nullptr) {
        Abandon(hiddenSubLayers);
        return;
    }
    current_->Begin();
    // Parameters go straight into the current program, so this has to follow the lookup and Begin.
    if (effect.parameters != nullptr && !ApplyParameters(*effect.parameters)) {
        Abandon(hiddenSubLayers);
        return;
    }
    host.HoldBackIdleWork(true);
    reverse_ = effect.reverse;
    // A reversed effect swaps the pictures and also runs its progress from 100 down to 0. It
    // therefore still begins with the grabbed picture and ends with the new one, but plays the
    // program's motion backward.
    if (reverse_) {
        current_->SetPictures(newPicture_->GetSprite(), grabbed_->GetSprite());
    } else {
        current_->SetPictures(grabbed_->GetSprite(), newPicture_->GetSprite());
    }
    RunFrames(EffectiveDuration(effect.duration));
    // RunFrames may stop at its frame limit short of the end, so the end value is set here. Draw
    // then paints the whole new picture: at 100 when running forward, at 0 when reversed.
    progress_.Set(reverse_ ? 0 : 100);
    GetGraphicLayer()->Invalidate();
    host.Repaint();

    host.HoldBackIdleWork(false);
    progress_.Set(-1);
    // The program is ended before the two pictures it was given are deleted below.
    current_->End();
    current_ = nullptr;
    ShowSceneLayers();
    for (KVUI_LAYER* layer : hiddenSubLayers) layer->OnActiveChanged(false);
    grabbed_.reset();
    newPicture_.reset();
}

void UIEFFECT_LAYER::RunFrames(int32_t duration) {
    UIEFFECT_HOST& host = Host();
    // With a duration of 200 ms, a first frame taken at once sees 25 ms elapsed: 12 percent, eased
    // to 4. At 25 ms or less the loop ends without a frame, and StartEffect paints only the final
    // picture. The unsigned subtraction stays correct when the clock wraps round.
    const uint32_t start = host.Now() - EARLY_START_MS;
    bool inputDropped = false;
    // The limit ends the loop even if the clock stands still.
    for (int32_t frame = 0; frame < MAX_FRAMES; ++frame) {
        const uint32_t elapsed = host.Now() - start;
        // Multiplied in 64 bits, since elapsed * 100 could overflow 32 bits; the cap at 100 makes
        // a late frame end the effect.
        int32_t percent = int32_t(std::min<uint64_t>(uint64_t(elapsed) * 100 / uint32_t(duration), 100));
        progress_.Set(reverse_ ? 100 - percent : percent);
        if (percent >= 100) break;
        progress_.Set(EaseEffectProgress(progress_.Get()));
        // Judged by the linear percentage, so a reversed effect also drops input in its second
        // half. This happens once, and input that arrives after it stays queued.
        if (!inputDropped && percent > 50) {
            host.DropPendingInput();
            inputDropped = true;
        }
        // The order counts: the layer is marked for redrawing and animations take their step
        // before the repaint, so the frame shows the progress just set.
        GetGraphicLayer()->Invalidate();
        host.AdvanceAnimations();
        host.Repaint();
    }
}

bool UIEFFECT_LAYER::ApplyParameters(const VARIANT& parameters) {
    if (parameters.GetType() == VT_TEXT) return ParseEffectParameters(parameters.GetText());
    if (parameters.GetType() == VT_WTEXT) {
        // The narrow copy is a named local so that its text lives until the parse is over.
        const CSTRING narrow = WSTRING::ConstructCopy(parameters.GetWText()).ToNarrow();
        return ParseEffectParameters(narrow.GetText());
    }
    if (parameters.GetType() == VT_LIST) {
        const VARIANT_LIST* list = parameters.GetList();
        for (uint32_t i = 0; list != nullptr && i < list->count; ++i) {
            // Stops at the first item that fails; parameters of earlier items have reached the
            // program by then, but the effect is abandoned.
            if (!ApplyEffectObject(list->GetItems()[i])) return false;
        }
        return true;
    }
    if (parameters.GetType() == VT_OBJECT) return ApplyEffectObject(parameters);
    // A value of another type is ignored, and the effect runs without parameters.
    return true;
}

bool UIEFFECT_LAYER::ParseEffectParameters(const char* text) {
    if (text == nullptr) return true;
    const char* at = text;
    const char* const end = text + std::strlen(text);
    while (at < end) {
        while (at < end && *at == ' ') ++at;
        const char* tokenEnd = at;
        while (tokenEnd < end && *tokenEnd != ' ') ++tokenEnd;
        // Only spaces were left, so the text ends here without an error.
        if (tokenEnd == at) break;
        // In "a=1 foo" the first token is parsed as it stands, while foo is resolved as a variable
        // path in the current namespace.
        if (std::memchr(at, '=', size_t(tokenEnd - at)) != nullptr) {
            ParseToken(at, tokenEnd);
        } else {
            // The name of a variable whose text is read in the token's place.
            KVUI_SCREEN* screen = GetCurrentScreen();
            KVUI_NAMESPACE* space = screen != nullptr ? screen->GetCurrentNamespace() : nullptr;
            DYNAMIC_OBJECT* variable = space != nullptr ? space->ResolvePath(at, int32_t(tokenEnd - at), false) : nullptr;
            if (variable == nullptr || variable->GetKind() != 3) return false;
            VARIANT value;
            const bool read = variable->GetProperty(g_value.Get(), value) && value.GetType() == VT_TEXT && value.GetText() != nullptr;
            if (read) {
                const std::string copy(value.GetText());
                // The variable's text goes on whole: it is not split at spaces here, and names in
                // it are not resolved again.
                ParseToken(copy.data(), copy.data() + copy.size());
            }
            value.Clear();
            if (!read) return false;
        }
        at = tokenEnd;
    }
    return true;
}

void UIEFFECT_LAYER::ParseToken(const char* begin, const char* end) {
    ReadEffectParameterToken(begin, end, [this](int32_t time, const char* name, int32_t nameLength, int32_t value) {
        // With no effect current the pairs are read and dropped, so ParseEffectParameters may also
        // be called outside a run.
        if (current_ != nullptr) current_->SetParameter(time, name, nameLength, value);
    });
}

bool UIEFFECT_LAYER::ApplyEffectObject(const VARIANT& item) {
    DYNAMIC_OBJECT* object = item.GetType() == VT_OBJECT ? item.GetObject() : nullptr;
    if (object == nullptr) return false;
    VARIANT time;
    const bool timed = object->GetProperty(g_time.Get(), time) && IsInteger(time);
    const int32_t at = time.AsInt();
    time.Clear();
    if (!timed) return false;
    std::unique_ptr<MEMBER_ITERATOR> members(object->CreateIterator());
    if (members == nullptr) return false;
    for (bool more = members->HasItem(); more; more = members->Next()) {
        uint32_t atom = 0;
        members->Key(atom);
        // The time was read up front, because it applies to the other members whatever order the
        // iterator gives them in.
        if (atom == g_time.Get()) continue;
        VARIANT value;
        members->Current(value);
        if (atom == g_box.Get()) {
            int32_t box[4] = {0, 0, 0, 0};
            bool known = true;
            DYNAMIC_OBJECT* target = value.GetType() == VT_OBJECT ? value.GetObject() : nullptr;
            if (target == nullptr) {
                known = false;
            } else if (target == GetCurrentScreen()) {
                // For the screen the box starts at 0, 0 and takes the size of this layer's
                // graphic.
                const NODE_SIZE size = GetGraphicLayer()->GetSize();
                box[2] = size.width;
                box[3] = size.height;
            } else if (target->GetKind() == KVUI_LAYER::KIND) {
                const KVLAYER* graphic = static_cast<KVUI_LAYER*>(target)->GetGraphicLayer();
                known = graphic != nullptr;
                if (known) {
                    box[0] = graphic->GetPosition().x;
                    box[1] = graphic->GetPosition().y;
                    box[2] = graphic->GetSize().width;
                    box[3] = graphic->GetSize().height;
                }
            } else if (auto* element = dynamic_cast<COMMON*>(target)) {
                auto* layer = dynamic_cast<VECTOR_LAYER*>(element->GetOwnerLayer());
                known = layer != nullptr;
                if (known) {
                    const KVLAYER* graphic = layer->GetGraphicLayer();
                    // Turns the element's place in its vector layer into a place on the screen: x
                    // 30 in a layer at 100 with offset 20 gives 110.
                    box[0] = element->x + graphic->GetPosition().x - graphic->GetOffsetX();
                    box[1] = VectorElementScreenY(*layer, *element);
                    box[2] = element->w;
                    box[3] = element->h;
                }
            } else {
                known = false;
            }
            // A box whose target is not recognised is left out without failing the object.
            if (known && current_ != nullptr) {
                static const char* const names[] = {"x", "y", "w", "h"};
                for (int i = 0; i < 4; ++i) {
                    // One box becomes four parameters at the same time. In double size they are
                    // halved by integer division, so 641 becomes 320.
                    current_->SetParameter(at, names[i], 1, IsUiDoubleSize() ? box[i] / 2 : box[i]);
                }
            }
        } else if (IsInteger(value) && current_ != nullptr) {
            const char* name = GetGlobalAtomTable()->GetName(atom);
            // Other integer members are passed on under their own name; members of other types are
            // skipped.
            if (name != nullptr) current_->SetParameter(at, name, int32_t(std::strlen(name)), value.AsInt());
        }
        value.Clear();
    }
    return true;
}

// Answers 0 when written, 1 without a grabbed picture, 2 when it has no pixels, 3 when the path,
// the root or the file cannot be used, and 4 when writing fails.
int32_t UIEFFECT_LAYER::SaveBmp(const VARIANT& name) {
    if (grabbed_ == nullptr) return 1;
    const KVBITMAP* bitmap = grabbed_->GetSprite()->GetBitmap();
    if (bitmap == nullptr || bitmap->GetColorPlane() == nullptr) return 2;
    CSTRING path;
    name.ToString(path);
    SERVICE_REF<IFILESYS> files;
    FILESYS_ROOT* root = files.Acquire() ? files->GetRoot("app") : nullptr;
    if (path.GetLength() == 0 || !IsSafeRelativePath(path) || root == nullptr) return 3;
    std::unique_ptr<FILE_STREAM> stream(root->Open(path, OPEN_WRITE, CREATE_ALWAYS_DISPOSITION, -1, false));
    if (stream == nullptr) return 3;
    const int32_t width = bitmap->GetWidth();
    const int32_t height = bitmap->GetHeight();
    // The rows are packed without the bitmap's pitch: with width 100 and pitch 128, row 2 is
    // copied from 256 to 200.
    std::vector<uint16_t> pixels(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(&pixels[size_t(y) * size_t(width)], bitmap->GetColorPlane() + size_t(y) * size_t(bitmap->GetPitch()),
                    size_t(width) * sizeof(uint16_t));
    }
    return WriteBmpFile(width, height, pixels.data(), stream.get(), false) ? 0 : 4;
}

void UIEFFECT_LAYER::Draw(RENDER_CONTEXT* context) {
    UIEFFECT_HOST& host = Host();
    // Painted first, so a running effect is drawn over the grabbed picture.
    if (showGrabbed_ && grabbed_ != nullptr) {
        LAYER_SPRITE* sprite = grabbed_->GetSprite();
        sprite->SetAlpha(GetGraphicLayer()->GetEffectiveAlpha());
        host.DrawPicture(context, *sprite);
    }
    if (current_ == nullptr || !EffectsOn()) return;
    const int32_t p = progress_.Get();
    // Programs draw only the steps between the pictures. At 0 and 100 the matching picture is
    // drawn directly, and at -1 nothing is.
    if (p > 0 && p < 100) {
        current_->DrawFrame(context, p);
        return;
    }
    if (p != 0 && p != 100) return;
    SPRITE_HOLDER* picture = ShowsGrabbedAt(p, reverse_) ? grabbed_.get() : newPicture_.get();
    if (picture == nullptr) return;
    LAYER_SPRITE* sprite = picture->GetSprite();
    // Position and alpha are set again because the grabbed sprite may still carry the values of
    // SHOW_GRABBED, from PrepareGrabbedForDrawing and the branch above.
    sprite->SetPosition(0, 0, 0);
    sprite->SetAlpha(32);
    host.DrawPicture(context, *sprite);
}

namespace {

// The layer type of the class.
KVUI_OBJECT* MakeEffectLayer(uint32_t) { return new UIEFFECT_LAYER(); }

ELEMENT_TYPE_ENTRY g_effectLayerEntry("PIXEL", &MakeEffectLayer);

}  // namespace
