#include "ui/elements/common/common_look.h"

#include "basic/ptr_array.h"
#include "graphics/core/layer_sprite.h"

COMMON_LOOK::COMMON_LOOK() = default;
COMMON_LOOK::~COMMON_LOOK() = default;

void COMMON_LOOK::SetMainSprite(std::unique_ptr<LAYER_SPRITE> sprite) { mainSprite_ = std::move(sprite); }

void COMMON_LOOK::SetFocusSprite(std::unique_ptr<LAYER_SPRITE> sprite) { focusSprite_ = std::move(sprite); }

void COMMON_LOOK::DeleteFocusSprite() {
    focusSprite_.reset();
    focusPulseLevel_ = 0;
}

void COMMON_LOOK::PulseFocus(int32_t counter) {
    if (focusSprite_ == nullptr) return;
    if (focusPulseLevel_ == 0) focusPulseLevel_ = uint8_t(focusSprite_->GetAlpha() & PULSE_LEVEL_MASK);
    const int32_t c = focusPulseLevel_;
    if (c == 0) return;
    const int32_t a = int32_t((int64_t(c) + int64_t(counter) * c / 16) % (2 * c));
    const int32_t level = a < 0 ? a + 2 * c : a;
    focusSprite_->SetAlpha(uint8_t(level > c ? 2 * c - level : level));
}

PROPERTY_TWEEN* COMMON_LOOK::BlendChannels() {
    if (blends_ == nullptr) blends_ = std::make_unique<PROPERTY_TWEEN[]>(BLEND_CHANNELS);
    return blends_.get();
}

const PROPERTY_TWEEN* COMMON_LOOK::GetBlendChannel(int32_t channel) const {
    if (blends_ == nullptr || channel < 0 || channel >= BLEND_CHANNELS) return nullptr;
    return &blends_[size_t(channel)];
}

void COMMON_LOOK::StartBlend(int32_t channel, int32_t start, int32_t end, int32_t steps) {
    if (channel < 0 || channel >= BLEND_CHANNELS) return;
    BlendChannels()[channel].Init(start, end, steps, 0);
}

void COMMON_LOOK::CollectGraphicNodes(PTRARRAY& nodes) const {
    if (focusSprite_ != nullptr) nodes.Add(focusSprite_.get());
    if (mainSprite_ != nullptr) nodes.Add(mainSprite_.get());
}
