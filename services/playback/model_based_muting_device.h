// MODEL_BASED_MUTING_DEVICE: a muting device that leaves the muting to the
// UI through two bool models of the node "sound". Mute sets
// "ebp_need_muting"; the device counts as muted once "ebp_is_muted" turns
// true while muting is needed. With "ebp_muting_interval" (ms, section
// "sound") a timer sets "ebp_is_muted" after that time instead, and the
// model stays private; without it the UI sets the published model.
#pragma once

#include <cstdint>
#include <memory>

#include "databind/callback_viewer.h"
#include "databind/value_models.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/iexternal_playback_manager.h"

struct TIMER_PAYLOAD;

class MODEL_BASED_MUTING_DEVICE : public MUTING_DEVICE {
public:
    // Reads the interval and publishes the models.
    MODEL_BASED_MUTING_DEVICE();
    ~MODEL_BASED_MUTING_DEVICE() override;

    void Mute() override;
    void Unmute() override;

    BOOL_VALUE_MODEL* GetNeedMutingModel() const { return needMuting_.get(); }
    BOOL_VALUE_MODEL* GetIsMutedModel() const { return isMuted_.get(); }

private:
    void OnIsMutedChanged();
    void OnInterval(const TIMER_PAYLOAD* payload);

    std::unique_ptr<BOOL_VALUE_MODEL> needMuting_;
    std::unique_ptr<BOOL_VALUE_MODEL> isMuted_;
    std::unique_ptr<BOOL_CALLBACK_VIEWER> isMutedViewer_;
    int32_t interval_ = 0;
    bool requested_ = false;
    bool needPublished_ = false;
    bool isMutedPublished_ = false;
    CALLBACK_HOLDER timer_;
};
