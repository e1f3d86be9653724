// MENU_TRANSITION: one change of a menu layer's strip of pages as a set of
// steps: page groups slide to new x positions (eased, with a slight
// overshoot), and at the end their z shifts, they are deselected, hidden,
// activated or deactivated, or a new page is placed. Each step holds its
// group until the transition goes. Main thread only.
#pragma once

#include "ui/screen/layers/layer_group.h"

#include <cstdint>
#include <memory>
#include <vector>

// The x a slide reaches with `remaining` of `total` frames left
// (remaining >= 2); the last frame sets the target itself.
int32_t MenuEasedX(int32_t start, int32_t target, int32_t remaining, int32_t total);

class KVUI_LAYER;

class MENU_STEP {
public:
    explicit MENU_STEP(LAYER_GROUP_PTR group) : group_(std::move(group)) {}
    virtual ~MENU_STEP() = default;
    // Applies the frame; a move lowers *minX to the group's new x.
    virtual void Apply(int32_t remaining, int32_t total, int32_t* minX) = 0;
    // Hide, deactivate and activate steps go to the front of their list.
    virtual bool GoesFirst() const { return false; }
    LAYER_GROUP* GetGroup() const { return group_.get(); }

protected:
    static bool AtEnd(int32_t remaining) { return remaining < 2; }
    LAYER_GROUP_PTR group_;
};

class MENU_MOVE_STEP : public MENU_STEP {
public:
    MENU_MOVE_STEP(LAYER_GROUP_PTR group, int32_t start, int32_t target)
        : MENU_STEP(std::move(group)), target_(target), start_(start) {}
    void Apply(int32_t remaining, int32_t total, int32_t* minX) override;
    int32_t GetDistance() const { return target_ > start_ ? target_ - start_ : start_ - target_; }

private:
    int32_t target_;
    int32_t start_;
};

class MENU_Z_STEP : public MENU_STEP {
public:
    MENU_Z_STEP(LAYER_GROUP_PTR group, int32_t z) : MENU_STEP(std::move(group)), z_(z) {}
    void Apply(int32_t remaining, int32_t total, int32_t* minX) override;

private:
    int32_t z_;
};

class MENU_DESELECT_STEP : public MENU_STEP {
public:
    using MENU_STEP::MENU_STEP;
    void Apply(int32_t remaining, int32_t total, int32_t* minX) override;
};

class MENU_HIDE_STEP : public MENU_STEP {
public:
    using MENU_STEP::MENU_STEP;
    void Apply(int32_t remaining, int32_t total, int32_t* minX) override;
    bool GoesFirst() const override { return true; }
};

class MENU_DEACTIVATE_STEP : public MENU_STEP {
public:
    using MENU_STEP::MENU_STEP;
    void Apply(int32_t remaining, int32_t total, int32_t* minX) override;
    bool GoesFirst() const override { return true; }
};

class MENU_ACTIVATE_STEP : public MENU_STEP {
public:
    using MENU_STEP::MENU_STEP;
    void Apply(int32_t remaining, int32_t total, int32_t* minX) override;
    bool GoesFirst() const override { return true; }
};

// Shows (true) or hides the menu layer itself at the end; the layer owns
// the transition, so it outlives the step.
class MENU_SELF_STEP : public MENU_STEP {
public:
    MENU_SELF_STEP(KVUI_LAYER* menu, bool active) : MENU_STEP(nullptr), menu_(menu), active_(active) {}
    void Apply(int32_t remaining, int32_t total, int32_t* minX) override;
    bool GoesFirst() const override { return true; }

private:
    KVUI_LAYER* menu_;
    bool active_;
};

// A page to insert: its new group with the layers' gaps, where and at which
// z it goes and what happens to it when it is placed.
class MENU_PAGE_SPEC : public MENU_STEP {
public:
    MENU_PAGE_SPEC() : MENU_STEP(std::make_shared<LAYER_GROUP>()) {}
    void Apply(int32_t remaining, int32_t total, int32_t* minX) override;
    // Places the group at x + gaps, shifts it to z, initialises it and
    // activates and selects it as asked.
    void Insert();
    const LAYER_GROUP_PTR& GetGroupPtr() const { return group_; }
    void SetGroup(LAYER_GROUP_PTR group) { group_ = std::move(group); }

    int32_t x = 0;
    int32_t z = 0;
    bool activate = true;
    bool select = false;
    bool external = false;
    bool initNotification = true;
    std::vector<int32_t> gaps;
};

class MENU_TRANSITION {
public:
    // Hide, deactivate and activate steps go to the front, others to the
    // back; a move widens the largest distance.
    void Add(std::unique_ptr<MENU_STEP> step);
    void AddMove(const LAYER_GROUP_PTR& group, int32_t start, int32_t target);
    void AddZ(const LAYER_GROUP_PTR& group, int32_t z);
    void AddDeselect(const LAYER_GROUP_PTR& group);
    void AddHide(const LAYER_GROUP_PTR& group);
    void AddDeactivate(const LAYER_GROUP_PTR& group);
    void AddActivate(const LAYER_GROUP_PTR& group);
    bool IsEmpty() const { return steps_.empty(); }
    int32_t GetLargestDistance() const { return largest_; }
    // Frames from the largest distance at the speed (0: none).
    void SetFrames(int32_t speed);
    int32_t GetRemaining() const { return remaining_; }
    int32_t GetTotal() const { return total_; }
    // Applies every step for this frame (remaining 0 with finish); true
    // when this was the last frame.
    bool Advance(bool finish, int32_t* minX);

private:
    std::vector<std::unique_ptr<MENU_STEP>> steps_;
    int32_t largest_ = 0;
    int32_t remaining_ = 0;
    int32_t total_ = 0;
};
