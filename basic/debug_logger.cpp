#include "basic/debug_logger.h"

#include "basic/config_text_lookup.h"
#include "basic/format_engine.h"
#include "basic/log_sink.h"
#include "basic/log_target_kinds.h"
#include "basic/memory_log_target.h"
#include "basic/number_parse.h"
#include "basic/string_format.h"
#include "basic/string_list.h"
#include "platform/critical_section.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The destinations as one immutable list. Configure and Shutdown publish a
// new list; a thread that is logging keeps the list it picked up alive, so
// a destination is destroyed only when no thread writes to it any more.
struct SINK_LIST {
    std::vector<std::shared_ptr<LOG_SINK>> sinks;
    std::shared_ptr<MEMORY_LOG_TARGET> startup;  // null once configured
};
using SINK_LIST_PTR = std::shared_ptr<const SINK_LIST>;

struct LOGGER_CORE {
    // Guards `current`; recursive, so a destination may log while written.
    platform::CRITICAL_SECTION lock;
    SINK_LIST_PTR current;  // null: no logger
    // -1 without a logger, else the number of destinations: IsEnabled
    // reads it without the lock.
    std::atomic<int32_t> state{-1};
};

// Never destroyed: code running during exit may still log.
LOGGER_CORE& Core() {
    static LOGGER_CORE* core = new LOGGER_CORE;
    return *core;
}

constexpr int32_t MAX_ACCEPTED = 10;

// Call under the lock.
void Publish(LOGGER_CORE& core, SINK_LIST_PTR list) {
    core.current = std::move(list);
    core.state.store(core.current ? static_cast<int32_t>(core.current->sinks.size()) : -1,
                     std::memory_order_release);
}

void ShutdownAtExit() { DEBUG_LOGGER::Shutdown(); }

SINK_LIST_PTR Acquire(bool create) {
    LOGGER_CORE& core = Core();
    platform::CRITICAL_SECTION_GUARD guard(core.lock);
    if (!core.current && create) {
        // At program end the destinations write out their buffers.
        static const bool exitHandler = std::atexit(ShutdownAtExit) == 0;
        (void)exitHandler;
        auto list = std::make_shared<SINK_LIST>();
        list->startup = std::make_shared<MEMORY_LOG_TARGET>();
        list->sinks.push_back(list->startup);
        Publish(core, std::move(list));
    }
    return core.current;
}

// The destinations of the list that accept the line, in list order, at
// most MAX_ACCEPTED. Returns their number.
int32_t CollectAccepting(const SINK_LIST& list, int32_t level, const char* channel, LOG_SINK** accepted) {
    int32_t n = 0;
    for (const auto& sink : list.sinks) {
        if (!sink->Accepts(level, channel)) continue;
        accepted[n++] = sink.get();
        if (n == MAX_ACCEPTED) break;
    }
    return n;
}

int32_t ParseLevel(const char* text) {
    const int64_t value = StrToInt64Signed(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The destinations of the keys "log_1" .. "log_10", in key order.
std::vector<std::shared_ptr<LOG_SINK>> LoadConfig(CONFIG_TEXT_LOOKUP& config) {
    std::vector<std::shared_ptr<LOG_SINK>> targets;
    const WSTRING section = WSTRING::ConstructLiteral(u"debug");
    for (int32_t i = 1; i <= 10; ++i) {
        WSTRING value;
        config.GetText(section, FormatWString(u"log_%d", i), &value);
        if (value.IsEmpty()) continue;
        const CSTRING narrow = value.ToNarrow();
        // Exactly three pieces: spec, channel filter, level.
        const CSTRINGLIST pieces(narrow.GetText(), ":", 1, true, false, true);
        if (pieces.GetCount() != 3) continue;
        LOG_TARGET* target =
            CreateLogTarget(pieces.GetAt(0).GetText(), ParseLevel(pieces.GetAt(2).GetText()), pieces.GetAt(1).GetText());
        if (target != nullptr) targets.emplace_back(target);
    }
    return targets;
}

// Writes the stored lines into each destination that accepts them, with
// the times at which they were logged.
void Replay(const std::deque<MEMORY_LOG_TARGET::STORED_LINE>& lines, const std::vector<std::shared_ptr<LOG_SINK>>& targets) {
    for (const auto& target : targets) {
        for (const auto& stored : lines) {
            if (!target->Accepts(stored.level, stored.channel)) continue;
            target->SetTime(&stored.time);
            target->Write(LOG_LINE{stored.level, stored.channel, stored.text.GetText(), stored.source});
        }
        target->SetTime(nullptr);
    }
}

}  // namespace

bool DEBUG_LOGGER::IsEnabled() {
    int32_t state = Core().state.load(std::memory_order_acquire);
    if (state < 0) {
        Acquire(true);
        state = Core().state.load(std::memory_order_acquire);
    }
    return state > 0;
}

void DEBUG_LOGGER::Log(const LOG_CHANNEL& channel, const char* format, ...) {
    const SINK_LIST_PTR list = Acquire(true);
    if (!list) return;
    LOG_SINK* accepted[MAX_ACCEPTED];
    const int32_t n = CollectAccepting(*list, channel.level, channel.name, accepted);
    if (n == 0) return;

    char text[MAX_MESSAGE_LENGTH + 1];
    text[0] = 0;
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        if (FormatToBufferV(text, sizeof text, format, args) < 0) text[0] = 0;
        va_end(args);
    }
    text[MAX_MESSAGE_LENGTH] = 0;
    const LOG_LINE line{channel.level, channel.name, text, channel.source != nullptr ? channel.source : ""};
    for (int32_t i = 0; i < n; ++i) accepted[i]->Write(line);
}

void DEBUG_LOGGER::Forward(const LOG_LINE& line) {
    const SINK_LIST_PTR list = Acquire(false);
    if (!list) return;
    LOG_SINK* accepted[MAX_ACCEPTED];
    const int32_t n = CollectAccepting(*list, line.level, line.channel, accepted);
    for (int32_t i = 0; i < n; ++i) accepted[i]->Write(line);
}

void DEBUG_LOGGER::Flush() {
    const SINK_LIST_PTR list = Acquire(true);
    if (!list) return;
    for (const auto& sink : list->sinks) sink->Flush();
}

void DEBUG_LOGGER::Configure(CONFIG_TEXT_LOOKUP& config) {
    RegisterLogTargetKinds(LOG_TARGET_KINDS::Get());
    auto fresh = std::make_shared<SINK_LIST>();
    fresh->sinks = LoadConfig(config);

    LOGGER_CORE& core = Core();
    SINK_LIST_PTR old = Acquire(true);
    platform::CRITICAL_SECTION_GUARD guard(core.lock);
    if (core.current) old = core.current;
    Publish(core, fresh);
    // Threads that log meanwhile wait for the lock in Acquire, so the
    // replayed lines come first. A thread still holding the old list
    // finds the start-up store closed and forwards its line here.
    if (old && old->startup) Replay(old->startup->Close(), fresh->sinks);
}

void DEBUG_LOGGER::Shutdown() {
    LOGGER_CORE& core = Core();
    SINK_LIST_PTR dying;  // released after the lock, destroying the destinations
    platform::CRITICAL_SECTION_GUARD guard(core.lock);
    if (!core.current) return;
    dying = core.current;
    if (dying->startup) {
        // Never configured: the stored lines are discarded.
        auto without = std::make_shared<SINK_LIST>();
        for (const auto& sink : dying->sinks) {
            if (sink != dying->startup) without->sinks.push_back(sink);
        }
        dying->startup->Close();
        Publish(core, without);
        dying = without;
    }
    Forward(LOG_LINE{1, "DEBUG_LOGGER", LOG_STOPPED_TEXT, ""});
    Publish(core, nullptr);
}
