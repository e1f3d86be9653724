/*
 * Implements the backend by keeping one STREAM for each open handle, the handle being that
 * STREAM's own address, with a queue of written headers stamped with the tick at which they end.
 * Write computes the stamp from the thread's clock, and the hook put on the thread compares stamps
 * with the current tick, marks what has played as done and notifies. Reset hands back the whole
 * queue at once through the same flag and notification. Close just drops the stream, so headers
 * still queued then are neither marked nor notified.
 */
#include "tests/drivers/sound/simulated_wave_output.h"

#include <algorithm>
#include <cstring>

#include "platform/slots.h"

namespace sound_test {

// The queue only points at the caller's headers, so a header must stay alive from Write until it
// is marked done or the stream is closed.
struct SIMULATED_WAVE_OUTPUT::STREAM {
    platform::WAVE_FORMAT format;
    platform::WAVE_OUT_NOTIFY notify;
    struct PLAYING {
        platform::WAVE_HEADER* header;
        uint32_t end;  // tick at which it has played
    };
    std::deque<PLAYING> queue;
};

SIMULATED_WAVE_OUTPUT::SIMULATED_WAVE_OUTPUT(MANUAL_THREAD* thread)
    : thread_(thread), previous_(platform::SetWaveOutputBackend(this)) {
    thread_->stepHooks.push_back([this](uint32_t now) { Step(now); });
}

SIMULATED_WAVE_OUTPUT::~SIMULATED_WAVE_OUTPUT() {
    // The hook captures this object and would run on a destroyed one if it stayed; the whole list
    // is emptied, not just this entry.
    thread_->stepHooks.clear();
    platform::SetWaveOutputBackend(previous_);
}

uint32_t SIMULATED_WAVE_OUTPUT::Open(platform::HWAVEOUT* stream, uint32_t device, const platform::WAVE_FORMAT& format) {
    return OpenNotifying(stream, device, format, platform::WAVE_OUT_NOTIFY());
}

uint32_t SIMULATED_WAVE_OUTPUT::OpenNotifying(platform::HWAVEOUT* stream, uint32_t device,
                                              const platform::WAVE_FORMAT& format,
                                              const platform::WAVE_OUT_NOTIFY& notify) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&format);
    // Recorded ahead of the checks, so refused opens appear too. The bytes are read straight from
    // the address of format, so a caller with extraSize 22 must have 40 bytes lying there in one
    // piece.
    opens.push_back({device, std::vector<uint8_t>(bytes, bytes + 18 + format.extraSize), notify.flags});
    if (openFails) return platform::MMSYSERR_ERROR;
    // Write divides by this value, so zero has to be turned away here.
    if (format.avgBytesPerSec == 0) return platform::WAVERR_BADFORMAT;
    if (device != platform::WAVE_MAPPER && device >= DeviceCount()) return platform::MMSYSERR_BADDEVICEID;
    auto opened = std::make_unique<STREAM>();
    opened->format = format;
    opened->notify = notify;
    *stream = reinterpret_cast<platform::HWAVEOUT>(opened.get());
    // Only the pointer moves: the STREAM keeps its address, and with it the handle, however the
    // vector grows.
    streams_.push_back(std::move(opened));
    return platform::MMSYSERR_NOERROR;
}

SIMULATED_WAVE_OUTPUT::STREAM* SIMULATED_WAVE_OUTPUT::Find(platform::HWAVEOUT handle) const {
    for (const auto& stream : streams_) {
        // The handle is compared and not followed, so a closed or made-up one simply finds
        // nothing.
        if (reinterpret_cast<platform::HWAVEOUT>(stream.get()) == handle) return stream.get();
    }
    return nullptr;
}

uint32_t SIMULATED_WAVE_OUTPUT::Prepare(platform::HWAVEOUT handle, platform::WAVE_HEADER* header) {
    if (Find(handle) == nullptr) return platform::MMSYSERR_INVALHANDLE;
    // An unknown handle is answered above and uses up no count. With 2, the next two calls on open
    // streams fail and the third prepares.
    if (invalidPrepares != 0) {
        if (invalidPrepares > 0) --invalidPrepares;
        return platform::MMSYSERR_INVALHANDLE;
    }
    header->flags |= platform::WHDR_PREPARED;
    return platform::MMSYSERR_NOERROR;
}

uint32_t SIMULATED_WAVE_OUTPUT::Unprepare(platform::HWAVEOUT, platform::WAVE_HEADER* header) {
    ++unprepares;
    header->flags &= ~platform::WHDR_PREPARED;
    return platform::MMSYSERR_NOERROR;
}

uint32_t SIMULATED_WAVE_OUTPUT::Write(platform::HWAVEOUT handle, platform::WAVE_HEADER* header) {
    STREAM* stream = Find(handle);
    if (stream == nullptr) return platform::MMSYSERR_INVALHANDLE;
    if (writeFails) return platform::MMSYSERR_ERROR;
    // A header written again still carries the flag from its last round and would look played at
    // once.
    header->flags &= ~platform::WHDR_DONE;
    const uint32_t now = thread_->Now();
    // Headers play back to back: at tick 100, behind one that ends at 150, this one starts at 150.
    // The maximum matters when the last one's end has passed but no step has removed it yet.
    const uint32_t start = stream->queue.empty() ? now : std::max(now, stream->queue.back().end);
    // The product can pass 32 bits, hence the wide type; 4410 bytes at 44100 bytes per second give
    // 100 ticks.
    const uint32_t duration = uint32_t(uint64_t(header->bufferLength) * 1000 / stream->format.avgBytesPerSec);
    stream->queue.push_back({header, start + duration});
    return platform::MMSYSERR_NOERROR;
}

uint32_t SIMULATED_WAVE_OUTPUT::Reset(platform::HWAVEOUT handle) {
    STREAM* stream = Find(handle);
    if (stream == nullptr) return platform::MMSYSERR_INVALHANDLE;
    ++resets;
    std::deque<STREAM::PLAYING> returned;
    // Emptied before notifying, so a header written from within a notification joins a fresh queue
    // and is not returned by this loop.
    returned.swap(stream->queue);
    for (auto& playing : returned) {
        playing.header->flags |= platform::WHDR_DONE;
        stream->notify.Send(handle, platform::WOM_DONE, playing.header);
    }
    return platform::MMSYSERR_NOERROR;
}

uint32_t SIMULATED_WAVE_OUTPUT::Close(platform::HWAVEOUT handle) {
    STREAM* stream = Find(handle);
    if (stream == nullptr) return platform::MMSYSERR_INVALHANDLE;
    ++closes;
    streams_.erase(std::remove_if(streams_.begin(), streams_.end(),
                                  [stream](const std::unique_ptr<STREAM>& s) { return s.get() == stream; }),
                   streams_.end());
    return platform::MMSYSERR_NOERROR;
}

uint32_t SIMULATED_WAVE_OUTPUT::GetCaps(uint32_t device, platform::WAVE_OUT_CAPS* caps) {
    if (device >= DeviceCount()) return platform::MMSYSERR_BADDEVICEID;
    std::memset(caps, 0, sizeof(*caps));
    const std::u16string& name = productNames[device];
    // At most 31 characters are taken, and the zeros set above end the name.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 31), caps->productName);
    return platform::MMSYSERR_NOERROR;
}

int32_t SIMULATED_WAVE_OUTPUT::Queued() const {
    int32_t count = 0;
    for (const auto& stream : streams_) count += int32_t(stream->queue.size());
    return count;
}

void SIMULATED_WAVE_OUTPUT::Step(uint32_t now) {
    for (const auto& stream : streams_) {
        // The signed difference holds across a wrap of the tick counter: with end 5 and now
        // 0xFFFFFFF0 it is -21, not yet due. A header ending exactly now is done.
        while (!stream->queue.empty() && int32_t(now - stream->queue.front().end) >= 0) {
            platform::WAVE_HEADER* header = stream->queue.front().header;
            // Removed before the notification, so whoever is notified can write again or reset
            // without meeting this header in the queue.
            stream->queue.pop_front();
            header->flags |= platform::WHDR_DONE;
            stream->notify.Send(reinterpret_cast<platform::HWAVEOUT>(stream.get()), platform::WOM_DONE, header);
        }
    }
}

}  // namespace sound_test
