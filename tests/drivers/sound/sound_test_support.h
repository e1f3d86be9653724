// Test tools for the sound graph's ground: a format registry and a pool of
// their own, buffers made from sample values, a play request that records
// its completions, and the configuration server with a layer the test
// fills for section "sound".
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drivers/sound/sound_buffer.h"
#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_format_registry.h"
#include "drivers/sound/sound_graph_parts.h"
#include "drivers/sound/sound_node.h"
#include "drivers/sound/sound_request.h"
#include "filesys/file_stream.h"

class CONFIG_FILE;
class WORKER_THREAD;
class SYSCONFIG;

namespace sound_test {

template <typename T>
std::vector<T> Values(const SOUND_BUFFER& buffer) {
    std::vector<T> values(static_cast<size_t>(buffer.size) / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), buffer.data, values.size() * sizeof(T));
    return values;
}

class SOUND_KIT {
public:
    const SOUND_FORMAT* Format(int32_t rate, uint16_t channels, int32_t type, int32_t framesPerBuffer = 0) {
        SOUND_FORMAT_DESCRIPTION description;
        description.rate = rate;
        description.channels = channels;
        description.sampleType = type;
        description.framesPerBuffer = framesPerBuffer;
        return registry.GetFormat(description);
    }
    const SOUND_FORMAT* S16(uint16_t channels) { return Format(22050, channels, SAMPLE_S16); }

    template <typename T>
    SOUND_BUFFER_OWNER Make(const SOUND_FORMAT* format, const std::vector<T>& values) {
        return pool.AllocData(format, values.data(), static_cast<int32_t>(values.size() * sizeof(T)));
    }
    SOUND_BUFFER_OWNER Control(int32_t kind, SOUND_REQUEST* payload = nullptr) {
        SOUND_BUFFER_OWNER message = pool.AllocControl(kind);
        message->payload = payload;
        return message;
    }

    SOUND_GRAPH_PARTS Parts(WORKER_THREAD* thread = nullptr) {
        SOUND_GRAPH_PARTS parts;
        parts.pool = &pool;
        parts.formats = &registry;
        parts.thread = thread;
        return parts;
    }

    SOUND_FORMAT_REGISTRY registry;
    SOUND_BUFFER_POOL pool;
};

// A stream over bytes that can be told not to seek; it records the length
// of every read.
class BYTES_STREAM : public FILE_STREAM {
public:
    explicit BYTES_STREAM(std::string bytes, bool seekable = true)
        : bytes_(std::move(bytes)), seekable_(seekable) {}

    int32_t GetError() const override { return 0; }
    int32_t Read(void* buffer, uint32_t length) override;
    int32_t Write(const void*, uint32_t) override { return -1; }
    bool Flush() override { return false; }
    bool Truncate() override { return false; }
    int64_t GetSize() override { return seekable_ ? int64_t(bytes_.size()) : -1; }
    uint32_t GetStreamFlags() override { return 0; }
    bool IsSeekable() override { return seekable_; }
    bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return position_; }
    bool IsReadOnly() override { return true; }
    void Fingerprint(HASH128&) override {}

    std::vector<uint32_t> reads;

private:
    std::string bytes_;
    bool seekable_;
    int64_t position_ = 0;
};

// The end of a chain: keeps what is pushed into it, in order.
class CAPTURE_NODE : public SOUND_NODE {
public:
    CAPTURE_NODE() : SOUND_NODE("capture") {}
    void Push(SOUND_BUFFER_OWNER buffer) override {
        if (onPush) onPush(*buffer);
        received.push_back(std::move(buffer));
    }
    // Control kinds as negative numbers, data buffers as their frames.
    std::vector<int32_t> Trace() const;
    // The samples of every data buffer, in order.
    template <typename T>
    std::vector<T> AllSamples() const {
        std::vector<T> all;
        for (const auto& buffer : received) {
            if (buffer->IsControl()) continue;
            const std::vector<T> part = Values<T>(*buffer);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }
    std::vector<SOUND_BUFFER_OWNER> received;
    std::function<void(const SOUND_BUFFER&)> onPush;
};

// Connects the node's output 0 to the capture node.
void Capture(SOUND_NODE& node, CAPTURE_NODE& capture);

// A file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);


class RECORDING_REQUEST : public SOUND_REQUEST {
public:
    ~RECORDING_REQUEST() override = default;
    void Complete(int32_t tag) override { tags.push_back(tag); }
    void Park() override { ++parks; }
    std::vector<int32_t> tags;
    int32_t parks = 0;
};

// The configuration server, with one layer for the test's settings.
class SOUND_SETTINGS {
public:
    SOUND_SETTINGS();
    ~SOUND_SETTINGS();
    void Set(const std::string& key, const std::string& value);
    void SetIn(const std::string& section, const std::string& key, const std::string& value);

private:
    std::unique_ptr<SYSCONFIG> config_;
    CONFIG_FILE* layer_;  // owned by the server
};

}  // namespace sound_test
