/*
 * Ends and destroys play requests, and builds the nodes that each kind of request plays through.
 * The end message of a sound reaches Complete, which runs Finish: the payload is let go, the
 * request goes on a shared list, and its destruction is posted to the main thread or run at once.
 * While a request is listed, DetachListed can still take its completion away. One mutex guards
 * both the list and the completions, and a completion is invoked with that mutex free.
 */
#include "drivers/sound/play_requests.h"

#include <mutex>
#include <set>
#include <vector>

#include "drivers/sound/generated_sources.h"
#include "drivers/sound/ogg_decoder.h"
#include "drivers/sound/sound_node.h"
#include "drivers/sound/speex_decoder.h"
#include "drivers/sound/wav_reader.h"
#include "filesys/file_stream.h"
#include "kvcore/implementation/worker_thread.h"

namespace {

// Requests that finished or parked and wait for their destroy.
std::mutex g_listLock;
// Built on first use, so it does not depend on the order of static initialisation. Callers hold
// g_listLock.
std::set<PLAY_REQUEST*>& Listed() {
    static std::set<PLAY_REQUEST*> listed;
    return listed;
}

}  // namespace

PLAY_REQUEST::PLAY_REQUEST(uint32_t requestFlags, SOUND_SYSTEM::SOUND_DONE_CALLBACK* completion,
                           WORKER_THREAD* mainThread)
    : completion_(completion), mainThread_(mainThread) {
    flags = requestFlags;
}

PLAY_REQUEST::~PLAY_REQUEST() = default;

void PLAY_REQUEST::Complete(int32_t) { Finish(); }

void PLAY_REQUEST::Park() { List(); }

// The list is a set, so a request that was parked and finishes later is still listed once, and the
// single erase in Destroy removes it.
void PLAY_REQUEST::List() {
    std::lock_guard<std::mutex> guard(g_listLock);
    Listed().insert(this);
}

// The completion is moved out under the lock but invoked after it, because the mutex is not
// recursive and a callback that came back to a detach call would deadlock. The move leaves
// completion_ null, so the call from Destroy does nothing when Finish has already notified.
void PLAY_REQUEST::Notify() {
    std::unique_ptr<SOUND_SYSTEM::SOUND_DONE_CALLBACK> completion;
    {
        std::lock_guard<std::mutex> guard(g_listLock);
        completion = std::move(completion_);
    }
    if (completion) completion->Invoke();
}

void PLAY_REQUEST::Finish() {
    // exchange returns the old value, so of two threads arriving together just one sees false and
    // goes on.
    if (finished_.exchange(true)) return;
    ReleasePayload();
    if (flags & PLAY_NOTIFY_AT_FINISH) Notify();
    // Must come before the post: the main thread may delete the request as soon as the call is
    // queued, and a later insert would leave a dangling pointer in the set.
    List();
    if (mainThread_ == nullptr) {
        // This may delete the request, so no member can be touched afterwards.
        Destroy();
        return;
    }
    WORKER_THREAD::CallOnThread(mainThread_, WORKER_THREAD::CALL_ALWAYS_POST, [this]() { Destroy(); });
}

void PLAY_REQUEST::Destroy() {
    {
        std::lock_guard<std::mutex> guard(g_listLock);
        Listed().erase(this);
    }
    Notify();
    DeleteIfAllowed();
}

void PLAY_REQUEST::SetCompletion(SOUND_SYSTEM::SOUND_DONE_CALLBACK* completion) {
    // Declared before the guard and so destroyed after the unlock: the old callback's destructor
    // runs without the lock held. The two detach methods order their locals the same way.
    std::unique_ptr<SOUND_SYSTEM::SOUND_DONE_CALLBACK> previous;
    std::lock_guard<std::mutex> guard(g_listLock);
    previous = std::move(completion_);
    completion_.reset(completion);
}

void PLAY_REQUEST::DetachIfOwnedBy(const void* owner) {
    std::unique_ptr<SOUND_SYSTEM::SOUND_DONE_CALLBACK> dropped;
    std::lock_guard<std::mutex> guard(g_listLock);
    if (completion_ && completion_->IsBoundTo(owner)) dropped = std::move(completion_);
}

void PLAY_REQUEST::DetachListed(const void* owner) {
    std::vector<std::unique_ptr<SOUND_SYSTEM::SOUND_DONE_CALLBACK>> dropped;
    // Under the lock: a listed request leaves the list before it is deleted.
    std::lock_guard<std::mutex> guard(g_listLock);
    for (PLAY_REQUEST* request : Listed()) {
        if (request->completion_ && request->completion_->IsBoundTo(owner))
            dropped.push_back(std::move(request->completion_));
    }
}

int32_t PLAY_REQUEST::ListedCount() {
    std::lock_guard<std::mutex> guard(g_listLock);
    return static_cast<int32_t>(Listed().size());
}

FILE_PLAY_REQUEST::FILE_PLAY_REQUEST(uint32_t requestFlags, SOUND_SYSTEM::SOUND_DONE_CALLBACK* completion,
                                     WORKER_THREAD* mainThread, std::unique_ptr<FILE_STREAM> stream, int32_t kind)
    : PLAY_REQUEST(requestFlags, completion, mainThread), stream_(std::move(stream)), kind_(kind) {}

// The base destructor cannot reach this override, so a request destroyed without Finish settles
// its stream here. After Finish, stream_ is already null and the call changes nothing.
FILE_PLAY_REQUEST::~FILE_PLAY_REQUEST() { ReleasePayload(); }

// stream_ holds the pointer in both cases; without the flag it has to be released undeleted, or
// the unique_ptr would delete a stream that belongs to the caller.
void FILE_PLAY_REQUEST::ReleasePayload() {
    if (flags & PLAY_OWNS_STREAM) {
        stream_.reset();
    } else {
        (void)stream_.release();  // the caller's
    }
}

void FILE_PLAY_REQUEST::BuildChain(const PLAY_CHAIN_CONTEXT& context, SOUND_NODE_CHAIN& chain) {
    // Null once ReleasePayload has run, so a finished request adds no nodes.
    if (!stream_) return;
    switch (kind_) {
        case SOUND_SYSTEM::SOUND_KIND_OGG_VORBIS:
            BuildOggChain(context.parts, stream_.get(), context.blockSize, chain);
            break;
        case SOUND_SYSTEM::SOUND_KIND_SPEEX:
            BuildSpeexChain(context.parts, stream_.get(), chain);
            break;
        case SOUND_SYSTEM::SOUND_KIND_WAV:
            BuildWavChain(context.parts, stream_.get(), context.blockSize, chain);
            break;
        default:
            break;
    }
}

TONE_PLAY_REQUEST::TONE_PLAY_REQUEST(const TONE& tone, WORKER_THREAD* mainThread)
    : PLAY_REQUEST(0, nullptr, mainThread), tone_(tone) {}

void TONE_PLAY_REQUEST::BuildChain(const PLAY_CHAIN_CONTEXT& context, SOUND_NODE_CHAIN& chain) {
    std::unique_ptr<SOUND_NODE> source =
        std::make_unique<TONE_SOURCE>(context.parts, tone_.noTable != 0, tone_.amplitude, tone_.frequency);
    source->Setup();
    chain.Append(source);
}

SILENCE_PLAY_REQUEST::SILENCE_PLAY_REQUEST(int16_t fillValue, bool sawtooth, WORKER_THREAD* mainThread)
    : PLAY_REQUEST(0, nullptr, mainThread), fillValue_(fillValue), sawtooth_(sawtooth) {}

void SILENCE_PLAY_REQUEST::BuildChain(const PLAY_CHAIN_CONTEXT& context, SOUND_NODE_CHAIN& chain) {
    std::unique_ptr<SOUND_NODE> source =
        std::make_unique<SILENCE_SOURCE>(context.parts, context.deviceFormat, fillValue_, sawtooth_);
    source->Setup();
    chain.Append(source);
}
