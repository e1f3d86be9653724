/*
 * Fills in a sentence's estimated duration and the queue settings for its kind. The settings are a
 * snapshot: later changes to kind or to the configuration do not reach them.
 */
#include "drivers/speech/speech_request.h"

#include "basic/string_format.h"
#include "config/hierarchical_config.h"
#include "kvcore/interface/ihierarchical_config_server.h"
#include "kvcore/interface/service_ref.h"

namespace {

CSTRING Literal(const char* text) { return CSTRING::ConstructLiteral(text); }

}  // namespace

SPEECH_REQUEST::SPEECH_REQUEST() { ReadQueueSettings(); }

// The kind is set before ReadQueueSettings runs, because it names the configuration layer: kind 3
// reads node "3".
SPEECH_REQUEST::SPEECH_REQUEST(int32_t requestKind, const CSTRING& requestTag, const WSTRING& requestText)
    : kind(requestKind), tag(requestTag) {
    SetText(requestText);
    ReadQueueSettings();
}

void SPEECH_REQUEST::SetText(const WSTRING& newText) {
    text = newText;
    // 25 characters give 2000 ms.
    estimatedDuration = text.GetLength() * MS_PER_CHARACTER;
}

void SPEECH_REQUEST::ReadQueueSettings() {
    // These values stand when there is no server or no "media" tree, and are the fallback for each
    // missing entry.
    timeout = 10000;
    minSpace = 1000;
    queueName = CSTRING();
    priority = 1;
    boostedPriority = priority;
    SERVICE_REF<IHIERARCHICAL_CONFIG_SERVER> server;
    HIERARCHICAL_CONFIG* media = server.Acquire() ? server->Find(Literal("media")) : nullptr;
    if (media) {
        const HCONFIG_HANDLE context = media->GetNode(FormatString("%d", kind));
        const CSTRING group = Literal("speech");
        timeout = media->GetInt(context, group, Literal("timeout"), timeout);
        queueName = media->GetNarrowString(context, group, Literal("queue_name"), queueName);
        minSpace = media->GetInt(context, group, Literal("min_space"), minSpace);
        priority = media->GetInt(context, group, Literal("priority"), priority);
        boostedPriority = media->GetInt(context, group, Literal("boosted_priority"), priority);
    }
    // Priority 5 with a configured boost of 3 gives 5.
    if (boostedPriority < priority) boostedPriority = priority;
}
