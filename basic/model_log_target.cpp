/*
 * Keeps the latest log lines in a ring and hands their joined text to a value model. The publisher
 * is looked up once, in the constructor, so it must be installed before a target is built. Writing
 * and activation share lock_, and lines are dropped until activation has sized the ring.
 */
#include "basic/model_log_target.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<MODEL_LOG_PUBLISHER*> modelPublisher{nullptr};

void AppendWidened(WSTRING& out, const char* text) {
    // The cast keeps bytes above 127 from being sign-extended: 0xE9 becomes U+00E9. Each byte
    // gives one character, so UTF-8 sequences are not decoded.
    for (; *text != 0; ++text) out.AppendChar(static_cast<unsigned char>(*text));
}

}  // namespace

MODEL_LOG_PUBLISHER* SetModelLogPublisher(MODEL_LOG_PUBLISHER* publisher) {
    return modelPublisher.exchange(publisher);
}

MODEL_LOG_TARGET::MODEL_LOG_TARGET(int32_t level, const char* filter, int32_t lineCount)
    : LOG_TARGET(level, filter), lineCount_(lineCount < 1 ? 1 : lineCount) {
    publisher_ = modelPublisher.load();
    if (publisher_ != nullptr) model_ = publisher_->Publish(this);
}

MODEL_LOG_TARGET::~MODEL_LOG_TARGET() {
    // Withdrawn before the delete, while the model the publisher was told to show still exists.
    if (publisher_ != nullptr) publisher_->Withdraw(this);
    delete model_;
}

bool MODEL_LOG_TARGET::IsActive() const {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return enabled_;
}

void MODEL_LOG_TARGET::Write(const LOG_LINE& line) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (!enabled_ || ring_.empty()) return;
    const char* prefix = FormatShortPrefix(line);
    // The rotation brings the oldest line to the front, where it is overwritten: with three
    // places, c a b becomes a b c, and writing d gives d b c.
    std::rotate(ring_.begin(), ring_.begin() + 1, ring_.end());
    WSTRING& first = ring_.front();
    first.Clear();
    AppendWidened(first, prefix);
    AppendWidened(first, line.text != nullptr ? line.text : "");
    first.AppendChar(u'\n');
    if (model_ == nullptr) return;
    WSTRING all;
    for (const WSTRING& text : ring_) all.AppendChars(text.GetText(), text.GetLength());
    model_->Set(all);
}

void ModelLogTargetActivate(MODEL_LOG_TARGET* target) {
    if (target == nullptr) return;
    platform::CRITICAL_SECTION_GUARD guard(target->lock_);
    if (target->enabled_) return;
    target->ring_.resize(static_cast<size_t>(target->lineCount_));
    target->enabled_ = true;
}
