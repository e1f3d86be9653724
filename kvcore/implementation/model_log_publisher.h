// Publishes the logger's model destinations: each gets a wide-text value
// model shown as "debug"."log" in the system model registry, and is
// activated when the program director enters ConfigReady.
#pragma once

#include "basic/model_log_target.h"

#include <cstdint>
#include <vector>

class WSTRING_VALUE_MODEL;

class MODEL_LOG_PUBLISHER_IMP : public MODEL_LOG_PUBLISHER {
public:
    WIDE_TEXT_MODEL* Publish(MODEL_LOG_TARGET* target) override;
    void Withdraw(MODEL_LOG_TARGET* target) override;

    // On the main thread: sets the text of the model published as `id`,
    // unless it was withdrawn meanwhile.
    void SetText(uint32_t id, const WSTRING& text);

private:
    void ActivatePending();

    struct PUBLISHED {
        MODEL_LOG_TARGET* target;
        uint32_t id;
        WSTRING_VALUE_MODEL* model;
    };
    // Destinations published and not yet withdrawn, with their models.
    std::vector<PUBLISHED> published_;
    // Destinations published and not yet activated or withdrawn.
    std::vector<MODEL_LOG_TARGET*> pending_;
    bool callbackRegistered_ = false;
    uint32_t nextId_ = 1;
};
