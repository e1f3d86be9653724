/*
 * Plays a menu's page change frame by frame. Steps are collected first, then SetFrames derives the
 * length from the longest slide, and Advance runs every step once per frame until it returns true.
 * Moves act on each frame, while the other steps wait for the last one, where fewer than 2 frames
 * remain.
 */
#include "ui/screen/animation/menu_transition.h"

#include "ui/elements/layer/kvui_layer.h"

#include <algorithm>
#include <climits>

namespace {

// Frames per pixel of the longest slide, divided by the speed.
constexpr int32_t FRAMES_PER_PIXEL = 20;

}  // namespace

int32_t MenuEasedX(int32_t start, int32_t target, int32_t remaining, int32_t total) {
    // An ease-out that overshoots by 8 % (0.54 * 2 at e = 0) and settles on
    // 1 at the end; the precisions are those the slides were tuned with.
    const float s = 1.0f - float(remaining) / float(total);
    const double e = 1.0 - 1.6666 * double(s);
    const double w = 0.54 * (2.0 - e * e - e * e * e);
    const float fw = float(w);
    const float x = (1.0f - (1.0f - fw)) * float(target) + float(start) * (1.0f - fw);
    return int32_t(x);
}

void MENU_MOVE_STEP::Apply(int32_t remaining, int32_t total, int32_t* minX) {
    // The last frame takes the exact target, as the curve's result is cut to an integer. This also
    // keeps a transition of 0 frames away from the division by total.
    const int32_t x = AtEnd(remaining) ? target_ : MenuEasedX(start_, target_, remaining, total);
    group_->MoveTo(x);
    // The value is only ever lowered, so the caller has to start it high enough.
    if (minX != nullptr) *minX = std::min(*minX, group_->GetX());
}

void MENU_Z_STEP::Apply(int32_t remaining, int32_t, int32_t*) {
    if (AtEnd(remaining)) group_->SetLowestZ(z_);
}

void MENU_DESELECT_STEP::Apply(int32_t remaining, int32_t, int32_t*) {
    if (AtEnd(remaining)) group_->Deselect();
}

void MENU_HIDE_STEP::Apply(int32_t remaining, int32_t, int32_t*) {
    if (AtEnd(remaining)) group_->Hide();
}

void MENU_DEACTIVATE_STEP::Apply(int32_t remaining, int32_t, int32_t*) {
    if (AtEnd(remaining)) group_->SetActive(false);
}

void MENU_ACTIVATE_STEP::Apply(int32_t remaining, int32_t, int32_t*) {
    if (AtEnd(remaining)) group_->SetActive(true);
}

void MENU_SELF_STEP::Apply(int32_t remaining, int32_t, int32_t*) {
    if (AtEnd(remaining)) menu_->OnActiveChanged(active_);
}

void MENU_PAGE_SPEC::Apply(int32_t remaining, int32_t, int32_t*) {
    if (AtEnd(remaining)) Insert();
}

void MENU_PAGE_SPEC::Insert() {
    group_->Place(x, gaps);
    group_->SetMenuOrder(z);
    group_->SetLowestZ(z);
    group_->Init(initNotification);
    if (activate) group_->SetActive(true);
    if (select) group_->Select();
}

void MENU_TRANSITION::Add(std::unique_ptr<MENU_STEP> step) {
    if (step->GoesFirst()) {
        // Steps put in front run in the reverse of the order they were added: after a hide and
        // then an activate, the activate runs first.
        steps_.insert(steps_.begin(), std::move(step));
    } else {
        steps_.push_back(std::move(step));
    }
}

void MENU_TRANSITION::AddMove(const LAYER_GROUP_PTR& group, int32_t start, int32_t target) {
    auto step = std::make_unique<MENU_MOVE_STEP>(group, start, target);
    // Counted here and not in Add, so the frame count reflects moves added through this method.
    largest_ = std::max(largest_, step->GetDistance());
    Add(std::move(step));
}

void MENU_TRANSITION::AddZ(const LAYER_GROUP_PTR& group, int32_t z) { Add(std::make_unique<MENU_Z_STEP>(group, z)); }

void MENU_TRANSITION::AddDeselect(const LAYER_GROUP_PTR& group) { Add(std::make_unique<MENU_DESELECT_STEP>(group)); }

void MENU_TRANSITION::AddHide(const LAYER_GROUP_PTR& group) { Add(std::make_unique<MENU_HIDE_STEP>(group)); }

void MENU_TRANSITION::AddDeactivate(const LAYER_GROUP_PTR& group) {
    Add(std::make_unique<MENU_DEACTIVATE_STEP>(group));
}

void MENU_TRANSITION::AddActivate(const LAYER_GROUP_PTR& group) { Add(std::make_unique<MENU_ACTIVATE_STEP>(group)); }

void MENU_TRANSITION::SetFrames(int32_t speed) {
    // Needs all moves added before. A longest slide of 300 at speed 100 gives 300 * 20 / 100 = 60
    // frames.
    const int32_t frames = speed == 0 ? 0 : largest_ * FRAMES_PER_PIXEL / speed;
    remaining_ = frames;
    total_ = frames;
}

bool MENU_TRANSITION::Advance(bool finish, int32_t* minX) {
    const int32_t remaining = finish ? 0 : remaining_;
    // A step may run handlers: the list does not change meanwhile, the
    // steps are owned here.
    for (size_t i = 0; i < steps_.size(); ++i) steps_[i]->Apply(remaining, total_, minX);
    // Callers must stop once this is true, since another call would run the end steps again. With
    // 0 frames the first call is already the last.
    const bool last = finish || remaining_ <= 1;
    --remaining_;
    return last;
}
