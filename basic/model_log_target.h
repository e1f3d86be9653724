// MODEL_LOG_TARGET: shows the last N log lines as one wide text in a value
// model that the UI can display (the member "log" of the model group
// "debug"). It drops lines until it is activated at ConfigReady.
#pragma once

#include "basic/kvstring.h"
#include "basic/log_sink.h"
#include "basic/slots.h"

#include <cstdint>
#include <vector>

// The part of a wide-text value model that the logger uses.
class WIDE_TEXT_MODEL {
public:
    virtual ~WIDE_TEXT_MODEL() = default;
    // Stores the text and notifies the model's viewers when it differs
    // from the held text; false when nothing changed.
    virtual bool Set(const WSTRING& text) = 0;
};

class MODEL_LOG_TARGET;

// Connects model destinations to the model layer and the program director.
// The start-up code installs one; without it a model destination has no
// model and is never activated, so it drops its lines.
class MODEL_LOG_PUBLISHER {
public:
    virtual ~MODEL_LOG_PUBLISHER() = default;
    // A new value model for the destination, published as "debug"."log",
    // with ModelLogTargetActivate(target) arranged as a ConfigReady phase
    // callback of priority 100. The destination owns the model.
    virtual WIDE_TEXT_MODEL* Publish(MODEL_LOG_TARGET* target) = 0;
    // The destination is going: withdraw its model and pending callback.
    virtual void Withdraw(MODEL_LOG_TARGET* target) = 0;
};

class MODEL_LOG_TARGET : public LOG_TARGET {
public:
    static constexpr int32_t DEFAULT_LINES = 10;

    // lineCount below 1 is taken as 1.
    MODEL_LOG_TARGET(int32_t level, const char* filter, int32_t lineCount);
    ~MODEL_LOG_TARGET() override;

    // Rotates the ring one place to the front, puts "prefix text\n" into
    // its first place and sets the concatenated ring as the model's text:
    // the newest line first, then the others from the oldest on.
    void Write(const LOG_LINE& line) override;
    const char* GetName() const override { return "model"; }

    int32_t GetLineCount() const { return lineCount_; }
    bool IsActive() const;

private:
    friend void ModelLogTargetActivate(MODEL_LOG_TARGET* target);

    int32_t lineCount_;
    std::vector<WSTRING> ring_;
    WIDE_TEXT_MODEL* model_ = nullptr;
    MODEL_LOG_PUBLISHER* publisher_ = nullptr;
    bool enabled_ = false;
};

// Fills the ring with N empty lines and lets the destination write.
void ModelLogTargetActivate(MODEL_LOG_TARGET* target);
