/*
 * Queues log lines under a lock until Close takes them all and sets closed_, after which a late
 * Write passes its line to DEBUG_LOGGER instead of storing it.
 */
#include "basic/memory_log_target.h"

#include "basic/debug_logger.h"

#include <utility>

MEMORY_LOG_TARGET::MEMORY_LOG_TARGET() {
    STORED_LINE banner{1, "DEBUG_LOGGER", CSTRING::ConstructLiteral(DEBUG_LOGGER::LOG_STARTED_TEXT), "", {}};
    platform::GetSystemTime(&banner.time);
    lines_.push_back(std::move(banner));
}

void MEMORY_LOG_TARGET::Write(const LOG_LINE& line) {
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        if (!closed_) {
            STORED_LINE stored{line.level, line.channel, CSTRING::ConstructCopy(line.text), line.source, {}};
            platform::GetSystemTime(&stored.time);
            // Index 0 is the banner, so the oldest line after it goes: 4096 lines become 4095,
            // then 4096 again.
            if (static_cast<int32_t>(lines_.size()) >= MAX_LINES) lines_.erase(lines_.begin() + 1);
            lines_.push_back(std::move(stored));
            return;
        }
    }
    // A thread that picked up this destination just before the
    // configuration replaced it: the line goes to the new destinations.
    DEBUG_LOGGER::Forward(line);
}

std::deque<MEMORY_LOG_TARGET::STORED_LINE> MEMORY_LOG_TARGET::Close() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // Set under the lock that Write holds for its test, so no line can be stored after the swap
    // and lost.
    closed_ = true;
    std::deque<STORED_LINE> lines;
    lines.swap(lines_);
    return lines;
}

int32_t MEMORY_LOG_TARGET::GetLineCount() const {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return static_cast<int32_t>(lines_.size());
}
