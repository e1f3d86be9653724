// WHEEL: construction, the player, the value and its model, settling on
// the grid, the notch sound, and drawing the turning image.
#include "ui/lists/containers/wheel.h"

#include "basic/some_model.h"
#include "databind/ranged_int_model.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_layer.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/ischedule_controller.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/animation/animation_player.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/ui_handler_atoms.h"
#include "ui/screen/kvui_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

constexpr int32_t DEFAULT_DPI = 120;
constexpr const char* NOTCH_EFFECT = "effects.ui.wheel";

class PROGRAM_WHEEL_HOST : public WHEEL_HOST {
public:
    ANIMATION_TIMER_HOST& GetTimers() override { return MainThreadTimerHost(); }
    int32_t GetDpi() override {
        SERVICE_REF<IGUI> gui;
        const uint32_t dpi = gui.Acquire() ? gui->GetDpi() : 0;
        // A missing service or an implausible resolution falls back to DEFAULT_DPI, so the value
        // is positive and fits the signed type.
        return dpi > 0 && dpi < 100000 ? int32_t(dpi) : DEFAULT_DPI;
    }
    KVUI_INPUT* GetInput() override {
        KVUI_SCREEN* screen = GetCurrentScreen();
        return screen != nullptr ? &screen->GetInput() : nullptr;
    }
    DYNAMIC_OBJECT* GetScreenObject() override { return GetCurrentScreen(); }
};

// Both ends must be real bounds. A model with just one of them does not override the wheel's own
// min_ and max_ in SetValue.
bool HasRange(INT_MODEL& model) {
    return model.GetMin() != WHEEL::NO_MINIMUM && model.GetMax() != WHEEL::NO_MAXIMUM;
}

}  // namespace

WHEEL_HOST& ProgramWheelHost() {
    static PROGRAM_WHEEL_HOST host;
    return host;
}

// Returns null when memory runs out, so the caller has to check the result.
DYNAMIC_OBJECT* CreateWheelElement(KVUI_LAYER& layer, uint32_t /*type*/) { return new (std::nothrow) WHEEL(&layer); }

// --- Construction and the player ---

WHEEL::WHEEL(KVUI_LAYER* ownerLayer, WHEEL_HOST& host) : COMMON(ownerLayer), host_(host) {
    // The scheduler comes first because MakeOwnPlayer hands it to the new player.
    scheduler_.Acquire();
    minMove_ = IsUiDoubleSize() ? 16 : 8;
    SetPowerlessness(DEFAULT_POWERLESSNESS);
    MakeOwnPlayer();
}

WHEEL::~WHEEL() {
    DropPendingClick();
    RemovePointerListeners();
    // Takes the listener off the player, so that a shared player that lives on cannot call into a
    // destroyed wheel. A shared player is stopped as well.
    LeavePlayer(true);
}

void WHEEL::MakeOwnPlayer() {
    ownPlayer_ = std::make_unique<ANIMATION_PLAYER>(scheduler_.Get(), host_.GetTimers());
    // player_ is the pointer used everywhere and owns nothing; ownPlayer_ is set just when the
    // wheel owns the player. The listener is registered under this, the key by which LeavePlayer
    // removes it.
    player_ = ownPlayer_.get();
    flags_ |= OWN_PLAYER;
    player_->AddListener(std::make_unique<OWNER_LISTENER<WHEEL>>(this, &WHEEL::OnAnimation));
}

void WHEEL::LeavePlayer(bool stopShared) {
    if (player_ == nullptr) return;
    ANIMATION_PLAYER* player = player_;
    // player_ is cleared and the listeners are removed before the player is destroyed or stopped,
    // so that neither step can call back into the wheel through it.
    player_ = nullptr;
    player->RemoveListeners(this);
    if (ownPlayer_ != nullptr) {
        ownPlayer_.reset();
    } else if (stopShared) {
        player->Stop(false, false);
    }
    flags_ &= ~OWN_PLAYER;
}

void WHEEL::UsePlayer(ANIMATION_PLAYER* shared) {
    if (shared != nullptr && shared == player_) return;
    // The old own player goes once the new one is in place.
    std::unique_ptr<ANIMATION_PLAYER> old = std::move(ownPlayer_);
    // ownPlayer_ has been emptied by the move, so this call detaches the wheel without destroying
    // the old player, which lives until the function returns. A shared player is left running for
    // its other users.
    LeavePlayer(false);
    if (shared == nullptr) {
        // No engine given: a fresh own player, also in place of an own one.
        MakeOwnPlayer();
        return;
    }
    player_ = shared;
    player_->AddListener(std::make_unique<OWNER_LISTENER<WHEEL>>(this, &WHEEL::OnAnimation));
}

bool WHEEL::PlayerIdle() const { return player_ == nullptr || player_->GetStep() == nullptr; }

int32_t WHEEL::DisplayResolution() const {
    const int32_t dpi = host_.GetDpi();
    return dpi < 1 ? DEFAULT_DPI : dpi;
}

void WHEEL::SetPowerlessness(int32_t p) {
    // Scales with the display: p = 5 gives 50 at 120 dpi and 25 at 240. The value -1 is special
    // and passes through unscaled.
    deceleration_ = p == -1 ? -1.0 : double(p) * 1200.0 / DisplayResolution();
}

void WHEEL::OnAnimation(WHEEL* wheel, int32_t state, int32_t delta, uint8_t parameter) {
    // MoveTo can run ONCHANGE, which may drop the element; the reference keeps it alive to the end
    // of this callback.
    DYNAMIC_OBJECT_REF keep(wheel);
    if (state == ANIMATION_PLAYER::STATE_DESTROYED) {
        // A shared player goes: the wheel gets one of its own.
        const bool own = wheel->OwnsPlayer();
        if (wheel->player_ != nullptr) wheel->player_->RemoveListeners(wheel);
        wheel->player_ = nullptr;
        wheel->flags_ &= ~OWN_PLAYER;
        if (!own) wheel->MakeOwnPlayer();
        return;
    }
    wheel->lastDelta_ = delta;
    ANIMATION_PLAYER* player = wheel->player_;
    switch (state) {
    case ANIMATION_PLAYER::STATE_MOVED:
    case ANIMATION_PLAYER::STATE_MOVED_ENDLESS:
        // The value is changed just for the wheel's own player; with a shared one this call deals
        // with the notch sound alone. player_ is read again afterwards because a handler may have
        // replaced the player. A move of 0 while a step is running ends the animation.
        wheel->MoveTo(wheel->position_ + delta, wheel->OwnsPlayer(), parameter != 0);
        if (delta == 0 && wheel->player_ != nullptr && wheel->player_->GetStep() != nullptr) {
            wheel->player_->Stop(false, false);
        }
        break;
    case ANIMATION_PLAYER::STATE_STOPPED:
        if (wheel->OwnsPlayer()) {
            // An own player that stops between two grid positions starts another tween towards the
            // grid; on the grid Settle just clears the active state.
            wheel->Settle(false);
        } else {
            wheel->lastDelta_ = 0;
            wheel->samples_.clear();
        }
        break;
    default:
        if (delta == 0 && player != nullptr && player->GetStep() != nullptr) player->Stop(false, false);
        break;
    }
}

// --- The value ---

INT_MODEL* WHEEL::GetValueModel() const {
    PROPERTY_BINDINGS* bindings = FindPropertyBindings();
    VIEWER* binding = bindings != nullptr ? bindings->Find(this, WheelValueModelAtom()) : nullptr;
    auto* viewer = dynamic_cast<WHEEL_VALUE_VIEWER*>(binding);
    return viewer != nullptr ? viewer->GetTypedModel() : nullptr;
}

bool WHEEL::SetValue(int32_t v) {
    DYNAMIC_OBJECT_REF keep(this);   // ONCHANGE may drop the element
    INT_MODEL* model = GetValueModel();
    // A model with a full range is the authority, so its bounds are copied before the value is
    // wrapped or clamped.
    if (model != nullptr && HasRange(*model)) {
        min_ = model->GetMin();
        max_ = model->GetMax();
    }
    bool enabled = IsEnabled();
    // With an image, being enabled follows from the range: a maximum of -1 or an empty range
    // disables the wheel.
    if (GetMainSprite() != nullptr) enabled = max_ != -1 && max_ != min_;
    int64_t value = v;
    if ((flags_ & CIRCULAR) != 0) {
        if (min_ >= max_) {
            value = min_;
        } else {
            // MAX and MIN are one rest point: the period is MAX - MIN.
            const int64_t period = int64_t(max_) - min_;
            if (value < min_) value += (int64_t(min_) - value + period - 1) / period * period;
            if (value > max_) value -= (value - max_ + period - 1) / period * period;
        }
    } else {
        const int64_t clamped = std::min<int64_t>(std::max<int64_t>(value, min_), max_);
        // Running into an end of the range stops the animation, which would otherwise keep pushing
        // against it.
        if (clamped != value && player_ != nullptr && player_->GetStep() != nullptr) player_->Stop(false, false);
        value = clamped;
    }
    // An unchanged position does not run ONCHANGE. It also ends the round trip when the model
    // reports back, through OnModelChanged, the value just pushed to it.
    if (value == position_) {
        if (enabled != IsEnabled()) {
            SetEnabled(enabled);
            MarkLayoutDirty();
            PushValueToModel();
        }
        return false;
    }
    // Stored before the model is told, so that a nested SetValue already compares with the new
    // position.
    position_ = int32_t(value);
    MarkLayoutDirty();
    PushValueToModel();
    RunHandlerAttr(GetUiHandlerAtom(UI_HANDLER_NAME::ONCHANGE));
    return true;
}

void WHEEL::PushValueToModel() {
    if (INT_MODEL* model = GetValueModel()) model->Set(position_);
}

void WHEEL::OnModelChanged() {
    INT_MODEL* model = GetValueModel();
    if (model == nullptr) return;
    if (HasRange(*model)) {
        min_ = model->GetMin();
        max_ = model->GetMax();
    }
    SetValue(model->Get());
}

void WHEEL::SetModelRange(int32_t minimum, int32_t maximum) {
    // Models of other types have no range that can be set, and the request is dropped for them.
    auto* ranged = dynamic_cast<RANGED_INT_MODEL*>(GetValueModel());
    if (ranged != nullptr) ranged->SetRange(minimum, maximum);
}

void WHEEL::SetMinimum(int32_t minimum) {
    min_ = minimum;
    INT_MODEL* model = GetValueModel();
    // A bounded model must be given the new minimum too, as SetValue copies the model's range over
    // min_ and max_. A model without a minimum stays unbounded.
    if (model != nullptr && model->GetMin() != NO_MINIMUM) SetModelRange(min_, model->GetMax());
}

void WHEEL::SetMaximum(int32_t maximum) {
    max_ = maximum;
    INT_MODEL* model = GetValueModel();
    if (model != nullptr && model->GetMax() != NO_MAXIMUM) SetModelRange(model->GetMin(), max_);
}

bool WHEEL::MoveTo(int32_t p, bool apply, bool quiet) {
    const bool changed = apply ? SetValue(p) : false;
    if ((GetDisplay() & NOSOUND) != 0 || notch_ == 0 || quiet) return changed;
    // The sound plays when the notch index differs from that of the last sound. With a notch of
    // 10, 19 is in notch 1 and 20 in notch 2. Since lastSoundPosition_ moves just when a sound
    // plays, many small moves add up until a notch is crossed.
    const double before = std::trunc((double(lastSoundPosition_) + 0.5) / notch_);
    const double now = std::trunc((double(position_) + 0.5) / notch_);
    if (before == now) return changed;
    PlayUiSoundEffect(NOTCH_EFFECT);
    lastSoundPosition_ = position_;
    return changed;
}

void WHEEL::Settle(bool stop) {
    if (player_ == nullptr) return;
    // The distance down to the grid position below, in (0, FIXEDVALUE).
    const int32_t below = int32_t(((int64_t(position_) % fixedValue_) + fixedValue_) % fixedValue_);
    if (below == 0) {
        if (stop) player_->Stop(false, true);
        player_->GetActiveModel().Set(false);
    } else {
        // The way the position went: the player's direction (the finger's
        // after a drag), reversed by OPPOSITE.
        int8_t motion = player_->GetDirection() > 0 ? int8_t(1) : int8_t(-1);
        if ((flags_ & OPPOSITE) != 0) motion = int8_t(-motion);
        // "move" takes the nearer grid position, "direction" (and a shared
        // player) the next one the way the wheel went.
        bool up = motion > 0;
        // On a grid of 10, 3 above the lower position goes down 3 and 7 above goes up 3. At
        // exactly 5 neither is nearer, so the direction of motion decides.
        if (OwnsPlayer() && fixingMethod_ == 0 && 2 * int64_t(below) != fixedValue_) {
            up = 2 * int64_t(below) > fixedValue_;
        }
        const int32_t distance = up ? fixedValue_ - below : below;
        const uint8_t silent = (GetDisplay() & NOSOUND) != 0 ? 1 : 0;
        player_->StartTween(distance, SETTLE_RATE, up ? int8_t(1) : int8_t(-1), silent);
    }
    // Starting the tween or setting the model above may run listeners that change the player,
    // hence the second null test.
    if (player_ != nullptr) player_->GetFastModel().Set(false);
    samples_.clear();
    lastDelta_ = 0;
}

void WHEEL::ScrollBy(int32_t n, double rate, bool hasKind, int32_t kind) {
    if (n == 0 || player_ == nullptr) return;
    int64_t distance = 0;
    int8_t direction = 1;
    if (n < 0) {
        // The distance is cut at the end of the range: from 95 with a maximum of 100, a request
        // for 20 moves 5. The negation is done in 64 bits because the lowest 32-bit value has no
        // positive counterpart.
        distance = std::min<int64_t>(-int64_t(n), int64_t(position_) - min_);
        direction = -1;
    } else {
        distance = std::min<int64_t>(n, int64_t(max_) - position_);
    }
    if (distance <= 0) return;
    const int32_t steps = int32_t(std::min<int64_t>(distance, NO_MAXIMUM));
    // Kind 0 jumps at once through SetValue, so it bypasses the player and the notch sound.
    // Without a kind, or with an unknown one, a tween is used.
    switch (hasKind ? kind : 1) {
    case 0: SetValue(int32_t(int64_t(position_) + direction * distance)); break;
    case 3: player_->StartSine(steps, rate, direction, 1, 0); break;
    case 2: player_->StartDecelerating(steps, rate, direction, 1, 0); break;
    default: player_->StartTween(steps, rate, direction, 1); break;
    }
}

void WHEEL::UnsubscribeBindings() {
    // The player is stopped while the bindings still exist, and the leftover delta is cleared so
    // that UpdatePhase does not turn the image further.
    if (player_ != nullptr) player_->Stop(false, false);
    lastDelta_ = 0;
    samples_.clear();
    COMMON::UnsubscribeBindings();
}

// --- Drawing ---

int32_t WHEEL::ImageFrameCount() const {
    const LAYER_SPRITE* image = GetMainSprite();
    return image != nullptr && image->GetBitmap() != nullptr ? image->GetFrameCount() : 0;
}

void WHEEL::UpdatePhase() {
    // The last frame shows the disabled wheel, so n is the number of turning frames. With one
    // frame or none the phase is left alone.
    const int32_t n = ImageFrameCount() - 1;
    if (n >= 1) {
        if (!IsEnabled()) {
            phase = int16_t(n);
        } else {
            // Turns by the last move but at most half a cycle, beyond which the image would seem
            // to run backwards. With 9 frames n is 8; from phase 1 a delta of -20 is cut to -4 and
            // wraps to phase 5. The delta is not cleared here, so each further call turns the
            // image again.
            const int32_t turn = std::min(std::abs(lastDelta_), n / 2);
            const int32_t s = lastDelta_ > 0 ? turn : -turn;
            phase = int16_t((((s + phase) % n) + n) % n);
        }
    }
    PropagatePhase(phase);
}

bool WHEEL::Rebuild() {
    if (!IsVisible()) return false;
    const bool notLoaded = (GetState() & DROPPED) != 0;
    LAYER_SPRITE* image = GetMainSprite();
    if (image != nullptr) {
        if (image->GetLayer() != nullptr) image->GetLayer()->DetachSprite(image);
        image->SetHue(hueShift);
        if (notLoaded) image->LoadBitmap();
    }
    SPRITE_LAYER* layer = GetOwnerLayer() != nullptr ? GetOwnerLayer()->GetSpriteLayer() : nullptr;
    if (image != nullptr && image->GetBitmap() != nullptr) {
        // The alignment offset depends on the drawn size, and the draw position on the offset, so
        // these steps must keep their order.
        SizeToSprite(*image, 0);
        int32_t offsetX = 0;
        int32_t offsetY = 0;
        SpriteAlignOffset(*image, &offsetX, &offsetY);
        imageOffsetX = int16_t(offsetX);
        imageOffsetY = int16_t(offsetY);
        UpdateDrawPosition();
        // Shown by the graphic sync.
        if (layer != nullptr) layer->AddSprite(image, 0, 0, z, 0, LAYER_SPRITE::FLAG_HIDDEN, 0);
    } else {
        // Without a bitmap the element's own place and box serve as layout, with negative sizes
        // taken as 0.
        drawX = x;
        drawY = y;
        contentW = int16_t(std::max<int32_t>(w, 0));
        contentH = int16_t(std::max<int32_t>(h, 0));
    }
    if (notLoaded) COMMON::Rebuild();
    return true;
}

void WHEEL::DropRendered() {
    if (LAYER_SPRITE* image = GetMainSprite()) {
        if (image->GetLayer() != nullptr) image->GetLayer()->DetachSprite(image);
        image->UnloadBitmap();
    }
    COMMON::DropRendered();
}

void WHEEL::SyncGraphicNode() {
    LAYER_SPRITE* image = GetMainSprite();
    if (IsVisible()) {
        UpdatePhase();
        if (image != nullptr) {
            // At least 1, so that the modulo below cannot divide by zero. The wrap also brings a
            // phase left from an image with more frames into range.
            const int32_t count = std::max(image->GetFrameCount(), 1);
            image->SetFrame(((phase % count) + count) % count);
            image->SetPosition(drawX, drawY, z);
            image->SetVisible(true);
            ApplyScaleAndAlphaToNode(*image);
        }
    } else if (image != nullptr) {
        image->SetVisible(false);
    }
    COMMON::SyncGraphicNode();
}
