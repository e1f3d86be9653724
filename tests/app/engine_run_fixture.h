// ENGINE_RUN_FIXTURE: the engine with everything a whole update needs: the
// description files in the program's folder ("exe" root at \prog), a
// configuration server whose settings layer the test fills, a thread
// server whose main-thread timers the test fires, and a recorder of the
// engine's events. The device keeps its files below \dev, the medium below
// \media\update.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/sysconfig.h"
#include "kvcore/interface/callback_holder.h"
#include "tests/app/file_gathering_support.h"

class MERGEBOX_ENGINE;
struct MERGEBOX_UPDATE_DONE_PAYLOAD;
class THREAD_SERVER;

namespace engine_test {

class ENGINE_RUN_FIXTURE : public GATHERING_ENVIRONMENT {
protected:
    void SetUp() override;
    void TearDown() override;

    // Drops the event connections of the recorder and the main thread's
    // loop (before the repository with its event server goes).
    void Disconnect();
    // A setting read through the configuration server.
    void Setting(const std::string& section, const std::string& key, const std::string& value);
    // "sys_sync.txt" with the standard sections and the extra lines of each.
    void Description(const std::string& device = "", const std::string& media = "", const std::string& debug = "");
    // "sync_files.ini"; the default: \dev\map (copy, "*.fbl" and "*.md5",
    // recursive) fed by the medium's "map".
    void Groups(const std::string& text = DefaultGroups());
    static std::string DefaultGroups();
    // A medium file with its ".md5" and a copy instruction.
    void MediumCopy(const std::string& name, const std::string& bytes);
    static std::string Hex(const std::string& bytes);

    // Fires the main thread's due timers once, as a second had passed.
    void Tick();
    // Ticks until an update or store-status done event arrives (false
    // after a long wait).
    bool RunToEnd();
    // Runs the main thread's wait handlers, never a timer, until an update
    // or store-status done event arrives (false after a long wait).
    bool DispatchToEnd();
    // Whether a done event has arrived.
    bool HasDoneEvent() const;
    // Ticks so far.
    int Ticks() const { return int(tickOffset_ / 1000); }

    // Invokes the section's call model of that name.
    void Call(const char* name);

    std::vector<std::string> events_;  // "init 0", "progress 50", "update 0 1", "status 1"
    // "result" and "error_type" seen by each init-done listener call.
    std::vector<std::string> initSeen_;
    std::unique_ptr<SYSCONFIG> config_;
    CONFIG_FILE* settings_ = nullptr;  // owned by the server
    SERVICE_OBJECT* threadService_ = nullptr;
    CALLBACK_HOLDER holders_[4];
    uint64_t tickOffset_ = 0;

public:
    // Event recorders (public for the callbacks).
    void OnInitDone(const int32_t* code);
    void OnProgress(const int32_t* percent);
    void OnStoreStatusDone(const int32_t* result);
    void OnUpdateDone(const MERGEBOX_UPDATE_DONE_PAYLOAD* payload);

    std::string ErrorType();
    int32_t Result();
};

}  // namespace engine_test
