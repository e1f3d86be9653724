/*
 * Drives one request after another through a pipeline of nodes that ends in a mixer queue or a
 * capture bridge. SetUp comes first, since it makes that terminal. InstallRequest leads the
 * request's chain into the format catcher; the first buffer with a format makes BuildChain
 * assemble the converters and connect the chain's tail straight to them. A request ends through
 * OnSourceFinished, which goes on to the next pending one, or through Stop, which does not. Both
 * give up the play's reference, and the last one given up destroys a dropped channel.
 */
#include "drivers/sound/sound_channel.h"

#include "drivers/sound/file_sink_bridge.h"
#include "drivers/sound/mixer.h"
#include "drivers/sound/optional_service.h"
#include "drivers/sound/reslicer.h"
#include "drivers/sound/resampler.h"
#include "drivers/sound/sound_converters.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_queue.h"
#include "drivers/sound/sound_request.h"
#include "kvcore/interface/itts_file_sink.h"
#include "kvcore/interface/service_ref.h"

namespace {
// The tag of held messages released with the channel.
constexpr int32_t CHANNEL_RELEASE_TAG = 0x43;
// The channel whose speech a registered capture sink takes instead of the
// speaker.
constexpr int32_t CAPTURED_CHANNEL = 3;

bool HasFileSink() {
    SERVICE_REF<ITTS_FILE_SINK> sink;
    return HasImplementation(ITTS_FILE_SINK::NAME()) && sink.Acquire();
}
}  // namespace

SOUND_CHANNEL::FORMAT_CATCHER::FORMAT_CATCHER(SOUND_CHANNEL& channel)
    : SOUND_NODE(FORMAT_CATCHER_NAME), channel_(channel) {}

void SOUND_CHANNEL::FORMAT_CATCHER::Push(SOUND_BUFFER_OWNER buffer) {
    // Once a buffer with a format has come through, the tail feeds the converters directly. An end
    // message seen here therefore had no such buffer before it and goes straight to the terminal.
    if (buffer->IsEndMessage()) {
        if (channel_.terminal_) {
            channel_.terminal_->Push(std::move(buffer));
        } else {
            ReleaseBuffer(std::move(buffer), CHANNEL_RELEASE_TAG);
        }
        return;
    }
    if (buffer->IsControl()) {
        held.Append(buffer);
        return;
    }
    // Held messages are pushed ahead of the buffer that built the chain, which keeps a start
    // message before the samples of its sound.
    SOUND_NODE* first = channel_.BuildChain(buffer->format);
    while (SOUND_BUFFER_OWNER message = held.TakeFirst()) first->Push(std::move(message));
    first->Push(std::move(buffer));
}

SOUND_CHANNEL::SOUND_CHANNEL(const SOUND_CHANNEL_CONTEXT& context) : context_(context), catcher_(*this) {
    catcher_.Setup();
}

SOUND_CHANNEL::~SOUND_CHANNEL() {
    requestChain_.DestroyAll();
    converters_.clear();
    sampleConverter_.reset();
    resampler_.reset();
    reslicer_.reset();
    channelConverter_.reset();
    extra_.reset();
    // The mixer must let go of the queue before the queue is destroyed. The input is cleared only
    // while it still holds this queue, since a dropped channel can outlive its claim to the index.
    if (context_.mixer != nullptr && queue_ != nullptr && context_.mixer->GetInput(index_) == queue_)
        context_.mixer->SetInput(index_, nullptr);
    queue_ = nullptr;
    listenerSetter_ = nullptr;
    terminal_.reset();
    catcher_.held.ReleaseAll(CHANNEL_RELEASE_TAG);
}

void SOUND_CHANNEL::SetUp(int32_t index, int32_t type) {
    index_ = index;
    type_ = type;
    catcher_.SetChannel(this, index);
    if (index == CAPTURED_CHANNEL && HasFileSink()) {
        auto bridge = std::make_unique<FILE_SINK_BRIDGE>();
        bridge->Setup();
        bridge->SetChannel(this, index);
        listenerSetter_ = bridge.get();
        terminal_ = std::move(bridge);
        return;
    }
    const SOUND_CONFIGURATION defaults;
    const SOUND_CONFIGURATION& configuration = context_.configuration != nullptr ? *context_.configuration : defaults;
    // A type outside the table, such as -1, gets the thresholds of type 0.
    const SOUND_QUEUE_THRESHOLDS& thresholds = configuration.queues[type >= 0 && type < SOUND_TYPE_COUNT ? type : 0];
    auto queue = std::make_unique<SOUND_QUEUE>(thresholds, context_.activity, index);
    queue->Setup();
    queue->SetChannel(this, index);
    queue->SetPositionRecord(&position_);
    if (context_.mixer != nullptr && index >= 0 && index < context_.mixer->GetInputCount())
        SOUND_NODE::Connect(*queue, 0, *context_.mixer, index);
    queue_ = queue.get();
    listenerSetter_ = queue.get();
    terminal_ = std::move(queue);
}

void SOUND_CHANNEL::InstallRequest(SOUND_REQUEST* request, SOUND_NODE_CHAIN& chain) {
    requestChain_.TakeOver(chain);
    for (SOUND_NODE* node = requestChain_.GetHead(); node != nullptr; node = node->GetNextInChain()) {
        node->SetPositionRecord(&position_);
        node->SetChannel(this, index_);
    }
    current_ = request;
    source_ = requestChain_.GetHead();
    SOUND_SOURCE* source = dynamic_cast<SOUND_SOURCE*>(source_);
    if (source != nullptr) {
        source->SetHost(this);
        source->SetRequest(request);
        if (listenerSetter_ != nullptr) listenerSetter_->SetListener(&source->GetEventObject());
    }
    // Every request enters through the catcher again, because its format may differ from the last
    // one's.
    if (SOUND_NODE* tail = requestChain_.GetTail()) SOUND_NODE::Connect(*tail, 0, catcher_, 0);
    // Started last, so that host, request, listener and output are in place before the source
    // delivers anything.
    if (source_ != nullptr) source_->Start();
}

// On the default layout (16 bits, 22050 Hz, mono) an 8-bit stereo format at 11025 Hz gets channel
// converter, sample converter, extra node if set, resampler and reslicer, in that order. A format
// that already matches gets only the extra node, if set, and the reslicer.
SOUND_NODE* SOUND_CHANNEL::BuildChain(const SOUND_FORMAT* format) {
    if (format == nullptr) return terminal_.get();
    const SOUND_DEVICE_LAYOUT& device = context_.device;
    converters_.clear();
    if (format->BitsPerSample() != device.bits) {
        if (!sampleConverter_) {
            sampleConverter_ = std::make_unique<SAMPLE_CONVERTER>(
                context_.parts, device.bits == 16 ? SAMPLE_CONVERTER::TO_S16 : SAMPLE_CONVERTER::TO_U8);
            sampleConverter_->Setup();
            sampleConverter_->SetChannel(this, index_);
        }
        converters_.push_back(sampleConverter_.get());
    }
    if (extra_) converters_.push_back(extra_.get());
    if (format->Rate() != device.rate) {
        if (!resampler_) {
            resampler_ = std::make_unique<FAST_RESAMPLER>(context_.parts, device.rate);
            resampler_->Setup();
            resampler_->SetChannel(this, index_);
        }
        converters_.push_back(resampler_.get());
    }
    if (!reslicer_) {
        reslicer_ = std::make_unique<RESLICER>(context_.parts, device.sliceFrames);
        reslicer_->Setup();
        reslicer_->SetChannel(this, index_);
    }
    // The reslicer is part of every chain, so front() and back() below have a node to return.
    converters_.push_back(reslicer_.get());
    if (format->Channels() != device.channels) {
        if (!channelConverter_) {
            channelConverter_ = std::make_unique<CHANNEL_CONVERTER>(
                context_.parts, device.channels == 2 ? CHANNEL_CONVERTER::TO_STEREO : CHANNEL_CONVERTER::TO_MONO);
            channelConverter_->Setup();
            channelConverter_->SetChannel(this, index_);
        }
        // Going down to mono comes first and widening to stereo last, so the nodes between handle
        // the smaller number of channels.
        if (device.channels < 2) {
            converters_.insert(converters_.begin(), channelConverter_.get());
        } else {
            converters_.push_back(channelConverter_.get());
        }
    }
    for (size_t i = 0; i + 1 < converters_.size(); ++i) SOUND_NODE::Connect(*converters_[i], 0, *converters_[i + 1], 0);
    if (SOUND_NODE* tail = requestChain_.GetTail()) SOUND_NODE::Connect(*tail, 0, *converters_.front(), 0);
    if (terminal_) SOUND_NODE::Connect(*converters_.back(), 0, *terminal_, 0);
    for (SOUND_NODE* node : converters_) node->Start();
    return converters_.front();
}

void SOUND_CHANNEL::StopConverters() {
    for (SOUND_NODE* node : converters_) node->Stop();
}

void SOUND_CHANNEL::DropRequestChain() {
    requestChain_.DestroyAll();
    source_ = nullptr;
    if (listenerSetter_ != nullptr) listenerSetter_->SetListener(nullptr);
    converters_.clear();
}

void SOUND_CHANNEL::Stop(int32_t flags) {
    if (terminal_) terminal_->Stop();
    for (SOUND_NODE* node = requestChain_.GetHead(); node != nullptr; node = node->GetNextInChain()) node->Stop();
    // Has to come before DropRequestChain, which empties the list that StopConverters walks.
    if ((flags & STOP_KEEP_CONVERTERS) == 0) StopConverters();
    catcher_.held.ReleaseAll(CHANNEL_RELEASE_TAG);
    DropRequestChain();
    // OnSourceFinished clears current_, so a Stop after it does not give up the same reference
    // twice. ReleaseReference comes last because it may destroy the channel.
    if (current_ != nullptr) {
        current_ = nullptr;
        ReleaseReference();
    }
}

void SOUND_CHANNEL::OnSourceFinished(SOUND_SOURCE& source) {
    source.Stop();
    // The source is a node of this chain and is destroyed here, so it must not be used afterwards.
    // Converters and terminal are not stopped, unlike in Stop.
    DropRequestChain();
    current_ = nullptr;
    PlayNext();
}

void SOUND_CHANNEL::PlayNext() {
    // Taken before the reference goes: the last one may destroy the channel.
    SOUND_REQUEST* next = nullptr;
    // A dropped channel starts nothing more; its waiting requests stay in pending_.
    if (!destroyPending_ && !pending_.empty() && context_.player != nullptr) {
        next = pending_.front();
        pending_.pop_front();
    }
    if (next == nullptr) {
        ReleaseReference();
        return;
    }
    // The next play holds its own reference; this one's goes after it started.
    context_.player->PlayRequest(*this, next);
    // With one play running, PlayRequest raises the count from 1 to 2 and this lowers it to 1, so
    // it does not touch 0 between two plays.
    ReleaseReference();
}

void SOUND_CHANNEL::DiscardAudio() {
    Stop(0);
    while (!pending_.empty()) {
        SOUND_REQUEST* request = pending_.front();
        pending_.pop_front();
        request->Complete(DISCARDED_TAG);
    }
}

void SOUND_CHANNEL::Drop(std::unique_ptr<SOUND_CHANNEL> channel) {
    if (!channel || channel->references_.load() == 0) return;  // destroyed here
    channel->destroyPending_ = true;
    channel.release();  // the last ReleaseReference destroys it
}

void SOUND_CHANNEL::ReleaseReference() {
    // A failed exchange reloads count, so the test for 0 is repeated on the fresh value. A plain
    // decrement could reach -1, and the next AddReference would then give 0 for a running play.
    int32_t count = references_.load();
    do {
        if (count <= 0) return;  // nothing held: a stray release changes nothing
    } while (!references_.compare_exchange_weak(count, count - 1));
    // count is the value before the decrement, so 1 means that this call gave up the last
    // reference.
    if (count == 1 && destroyPending_) delete this;
}

void DiscardTypeAudio(const std::vector<SOUND_CHANNEL*>& channels, int32_t type) {
    for (SOUND_CHANNEL* channel : channels)
        if (channel != nullptr && channel->GetType() == type) channel->DiscardAudio();
}
