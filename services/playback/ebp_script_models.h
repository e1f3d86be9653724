// EBP_SCRIPT_MODELS: muting for the UI and the scripts through the node
// "sound": "epb_mute"(id) and "epb_unmute"(id) raise and drop one mute
// request of a channel-less handle, counted per id, and the bool model
// "epb_is_muted" follows the handle's muted state. Made once at Startup.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "databind/call_model.h"
#include "databind/value_models.h"
#include "kvcore/interface/iexternal_playback_manager.h"
#include "kvcore/interface/service_ref.h"

class EBP_SCRIPT_MODELS {
public:
    EBP_SCRIPT_MODELS();
    ~EBP_SCRIPT_MODELS();
    EBP_SCRIPT_MODELS(const EBP_SCRIPT_MODELS&) = delete;
    EBP_SCRIPT_MODELS& operator=(const EBP_SCRIPT_MODELS&) = delete;

    // Counts the id up and raises the request.
    void Mute(const WSTRING& id);
    // Counts a known id down (unknown ids are ignored); the request drops
    // when no id is left.
    void Unmute(const WSTRING& id);

private:
    void OnMuteState(bool muted);

    SERVICE_REF<IEXTERNAL_PLAYBACK_MANAGER> manager_;
    EBP_CLIENT_HANDLE handle_;
    std::map<std::u16string, int32_t> ids_;
    std::unique_ptr<CALL_MODEL> mute_;
    std::unique_ptr<CALL_MODEL> unmute_;
    std::unique_ptr<BOOL_VALUE_MODEL> isMuted_;
    bool published_ = false;
};

// The instance made by the Startup hook, or null.
EBP_SCRIPT_MODELS* GetEbpScriptModels();
