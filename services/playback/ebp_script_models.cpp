/*
 * Turns the calls "epb_mute" and "epb_unmute" into one mute request on the playback manager. Calls
 * are counted per id, since the manager itself knows just on or off for a handle. The way back is
 * a listener that copies the handle's muted state into "epb_is_muted".
 */
#include "services/playback/ebp_script_models.h"

#include "basic/text_types.h"
#include "basic/variant_array.h"
#include "kvcore/implementation/sysmodel_group_child.h"

namespace {

// 261 is 0x105: a text (5) used as input (0x100).
constexpr int32_t WIDE_TEXT_ARGUMENT = 261;

// "epb_mute" and "epb_unmute": one wide-text id.
class ID_CALL : public CALL_FUNCTOR {
public:
    typedef void (EBP_SCRIPT_MODELS::*OPERATION)(const WSTRING& id);
    ID_CALL(EBP_SCRIPT_MODELS* models, OPERATION operation) : models_(models), operation_(operation) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 1;
        *requiredCount = 1;
    }
    int32_t Invoke(CALL_ARGS& args) override {
        WSTRING id;
        args.GetWString(0, id);
        (models_->*operation_)(id);
        return 0;
    }
    int32_t GetArgType(int32_t index) override { return index == 0 ? WIDE_TEXT_ARGUMENT : 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    EBP_SCRIPT_MODELS* models_;
    OPERATION operation_;
};


}  // namespace

EBP_SCRIPT_MODELS::EBP_SCRIPT_MODELS()
    : mute_(new CALL_MODEL(std::make_unique<ID_CALL>(this, &EBP_SCRIPT_MODELS::Mute))),
      unmute_(new CALL_MODEL(std::make_unique<ID_CALL>(this, &EBP_SCRIPT_MODELS::Unmute))),
      isMuted_(new BOOL_VALUE_MODEL) {
    if (!manager_.Acquire()) return;
    manager_->RegisterChannel(&handle_, CSTRING(), false);
    // Each result gets its own variable so that all three are tried; joining the calls with ||
    // would stop at the first success.
    const bool mute = PublishGroupChild("sound", "epb_mute", mute_.get());
    const bool unmute = PublishGroupChild("sound", "epb_unmute", unmute_.get());
    const bool isMuted = PublishGroupChild("sound", "epb_is_muted", isMuted_.get());
    published_ = mute || unmute || isMuted;
    // The manager calls the listener at once, which gives isMuted_ its first value.
    manager_->SetMuteListener(handle_,
                              std::unique_ptr<EBP_MUTE_LISTENER>(NewCallback(this, &EBP_SCRIPT_MODELS::OnMuteState)));
}

EBP_SCRIPT_MODELS::~EBP_SCRIPT_MODELS() {
    if (published_) {
        WithdrawGroupChild("sound", "epb_mute", mute_.get());
        WithdrawGroupChild("sound", "epb_unmute", unmute_.get());
        WithdrawGroupChild("sound", "epb_is_muted", isMuted_.get());
    }
    // The handle is given up while the manager is still held.
    handle_.Reset();
    manager_.Release();
}

void EBP_SCRIPT_MODELS::Mute(const WSTRING& id) {
    if (!manager_) return;
    ++ids_[ToStd(id)];
    manager_->SetMuteRequest(handle_, true);
}

// Two mutes of "a" and one of "b" take three unmutes before the request drops.
void EBP_SCRIPT_MODELS::Unmute(const WSTRING& id) {
    auto found = ids_.find(ToStd(id));
    if (found == ids_.end() || !manager_) return;
    if (--found->second <= 0) ids_.erase(found);
    if (ids_.empty()) manager_->SetMuteRequest(handle_, false);
}

void EBP_SCRIPT_MODELS::OnMuteState(bool muted) {
    isMuted_->Set(muted);
}
