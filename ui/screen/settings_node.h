// The screen's "Settings" node: "anim_time" (the default length of UI
// animations in milliseconds, 400; a written value is stored as an
// integer) and whether UI effects run ("interface" "uieffect_enabled",
// default on). Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "config/config_models.h"

template <class KIND>
class PROPERTY_TABLE;

constexpr uint32_t ATOM_UI_ANIM_TIME = 788;   // "anim_time"

class SETTINGS_NODE : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;
    static constexpr int32_t DEFAULT_ANIM_TIME = 400;

    // Named "Settings"; binds the effects switch to its configuration key.
    SETTINGS_NODE();

    int32_t GetAnimTime() const { return animTime_; }
    bool AreEffectsEnabled() { return effectsEnabled_.Get(); }

    bool GetProperty(uint32_t member, VARIANT& out) override;
    // "anim_time" takes the value converted to an integer.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    static const PROPERTY_TABLE<SETTINGS_NODE>& Properties();
    uint32_t QueryCapability(uint32_t member) override;

private:
    int32_t animTime_ = DEFAULT_ANIM_TIME;
    CONFIG_BOOL_MODEL effectsEnabled_;
};
