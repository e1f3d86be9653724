/*
 * Supplies the default behaviour of a sound graph node and the list that owns nodes. Pull fetches
 * a buffer from input 0 and runs data through ProcessPulled; Push runs data through ProcessPushed
 * and Emit, which pushes it into the next node. Both process steps end in OnPass, the hook for
 * work on the samples. Setup sizes the link slots, so it comes before Connect, whose writes to
 * missing slots are ignored. Links between nodes do not own them; SOUND_NODE_CHAIN does.
 */
#include "drivers/sound/sound_node.h"

#include <algorithm>
#include <cstring>

#include "drivers/sound/sound_settings.h"
#include "drivers/sound/wav_file_writer.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"

namespace {

// A new file of that name in the "app" root, or null.
std::unique_ptr<FILE_STREAM> CreateDumpFile(const CSTRING& name) {
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return nullptr;
    FILESYS_ROOT* root = fileSystem->GetRoot("app");
    if (root == nullptr) return nullptr;
    return std::unique_ptr<FILE_STREAM>(root->Open(name, OPEN_WRITE, CREATE_ALWAYS_DISPOSITION, -1, false));
}

}  // namespace

SOUND_NODE::SOUND_NODE(const char* name, intptr_t parameter)
    : name_(name), parameter_(parameter), dumpEnabled_(sound_settings::FILTERS_LOG_TO_WAV.Read()) {}

SOUND_NODE::~SOUND_NODE() = default;

// OnPass gets the same buffer as input and output, so it works in place. On the push path its
// second argument is null, which an override used both ways must allow for.
int32_t SOUND_NODE::ProcessPulled(SOUND_BUFFER_OWNER in, SOUND_BUFFER_OWNER* out) {
    *out = std::move(in);
    OnPass(out->get(), out->get());
    return 0;
}

void SOUND_NODE::ProcessPushed(SOUND_BUFFER_OWNER in) {
    OnPass(in.get(), nullptr);
    Emit(std::move(in), 0);
}

void SOUND_NODE::OnPass(SOUND_BUFFER*, SOUND_BUFFER*) {}

// Push calls this before it forwards the message, so this node has reset by the time the next one
// sees it.
void SOUND_NODE::OnControl(SOUND_BUFFER& message) {
    switch (message.controlKind) {
    case CTRL_STOPPED:
    case CTRL_END:
        Reset();
        break;
    case CTRL_END_JOINED:
        if ((flags_ & NODE_KEEPS_STATE_AT_END_JOINED) == 0) Reset();
        break;
    default:
        break;
    }
}

void SOUND_NODE::Emit(SOUND_BUFFER_OWNER buffer, int32_t output) {
    if (!buffer) return;
    if (dumpEnabled_) Dump(*buffer);
    SOUND_NODE* next = GetOutput(output);
    if (next == nullptr) {
        // An unconnected output ends the buffer's journey here, and the buffer is released.
        ReleaseBuffer(std::move(buffer), 0);
        return;
    }
    // A direct call: the nodes downstream run inside it, on the caller's thread, before Emit
    // returns.
    next->Push(std::move(buffer));
}

// The file is created at the first buffer, and a failed creation is tried again at the next one.
// An end message closes the file, so a later buffer opens the same name anew.
void SOUND_NODE::Dump(const SOUND_BUFFER& buffer) {
    if (!dump_) {
        const CSTRING name = GetName();
        const CSTRING file = CSTRING::ConstructConcat(name.GetText(), name.GetLength(), ".wav", 4);
        if (std::unique_ptr<FILE_STREAM> stream = CreateDumpFile(file)) {
            dump_ = std::make_unique<WAV_FILE_WRITER>(std::move(stream), false);
        }
    }
    if (!dump_) return;
    if (!buffer.IsControl()) {
        (void)dump_->Write(buffer);
    } else if (buffer.IsEndMessage()) {
        dump_.reset();
    }
}

void SOUND_NODE::CloseDump() { dump_.reset(); }

int32_t SOUND_NODE::GetInputCount() const { return 1; }

int32_t SOUND_NODE::GetOutputCount() const { return 1; }

CSTRING SOUND_NODE::GetName() const {
    // A node on channel 2 named "mix" reports "mix_c2". Without a channel, or under the catcher's
    // name, it keeps the bare name.
    if (channelIndex_ < 0 || std::strcmp(name_, FORMAT_CATCHER_NAME) == 0) return CSTRING::ConstructLiteral(name_);
    CSTRING name;
    name.Format("%s_c%d", name_, channelIndex_);
    return name;
}

int32_t SOUND_NODE::Pull(SOUND_BUFFER_OWNER* out, int32_t /*output*/) {
    SOUND_NODE* input = GetInput(0);
    if (input == nullptr) return PULL_NOT_PULLABLE;
    SOUND_BUFFER_OWNER in;
    const int32_t result = input->Pull(&in, 0);
    // Any other result means there is nothing to process and goes back to the caller unchanged.
    if (result != PULL_DELIVERED && result != PULL_NOTHING_YET) return result;
    // An input may report delivery without a buffer; the caller then sees "nothing yet" and never
    // a delivered null.
    if (!in) return PULL_NOTHING_YET;
    // Pulled control messages skip both ProcessPulled and OnControl, so the default Pull does not
    // reset the node at an end message.
    if (in->IsControl()) {
        *out = std::move(in);
        return PULL_DELIVERED;
    }
    (void)ProcessPulled(std::move(in), out);
    // The input's result is passed on; that of ProcessPulled is not used.
    return result;
}

void SOUND_NODE::Push(SOUND_BUFFER_OWNER buffer) {
    if (!buffer) return;
    if (!buffer->IsControl()) {
        ProcessPushed(std::move(buffer));
        return;
    }
    // The message must be handled before Emit, which gives the buffer away.
    OnControl(*buffer);
    Emit(std::move(buffer), 0);
}

// The counts come from virtual methods, which a base constructor could not reach in a derived
// node. Existing links survive a second call unless the count has shrunk.
void SOUND_NODE::Setup() {
    inputs_.resize(static_cast<size_t>(std::max(0, GetInputCount())), nullptr);
    outputs_.resize(static_cast<size_t>(std::max(0, GetOutputCount())), nullptr);
}

void SOUND_NODE::Start() {}

void SOUND_NODE::Stop() {
    CloseDump();
    Discard(1);
}

void SOUND_NODE::Pause() {}

void SOUND_NODE::Resume() {}

void SOUND_NODE::Seek(int32_t, int32_t) {}

void SOUND_NODE::Reset() {}

void SOUND_NODE::Discard(int32_t) {}

// Both ends are set because Push follows outputs and Pull follows inputs.
void SOUND_NODE::Connect(SOUND_NODE& upstream, int32_t output, SOUND_NODE& downstream, int32_t input) {
    upstream.SetOutput(output, &downstream);
    downstream.SetInput(input, &upstream);
}

SOUND_NODE* SOUND_NODE::GetInput(int32_t index) const {
    return index >= 0 && size_t(index) < inputs_.size() ? inputs_[size_t(index)] : nullptr;
}

SOUND_NODE* SOUND_NODE::GetOutput(int32_t index) const {
    return index >= 0 && size_t(index) < outputs_.size() ? outputs_[size_t(index)] : nullptr;
}

void SOUND_NODE::SetInput(int32_t index, SOUND_NODE* node) {
    if (index >= 0 && size_t(index) < inputs_.size()) inputs_[size_t(index)] = node;
}

void SOUND_NODE::SetOutput(int32_t index, SOUND_NODE* node) {
    if (index >= 0 && size_t(index) < outputs_.size()) outputs_[size_t(index)] = node;
}

void SOUND_NODE::SetChannel(SOUND_CHANNEL* channel, int32_t index) {
    channel_ = channel;
    channelIndex_ = index;
}

// A null next_ marks a node in no chain and End() marks the last one; callers get null for both.
SOUND_NODE* SOUND_NODE::GetNextInChain() const {
    return next_ == nullptr || next_ == SOUND_NODE_CHAIN::End() ? nullptr : next_;
}

bool SOUND_NODE_CHAIN::Append(std::unique_ptr<SOUND_NODE>& node) {
    // On refusal the caller keeps the node. Ownership moves only at the release below.
    if (!node || node->next_ != nullptr) return false;
    SOUND_NODE* item = node.release();
    item->next_ = End();
    item->previous_ = tail_;
    if (tail_ == End()) {
        head_ = item;
    } else {
        tail_->next_ = item;
    }
    tail_ = item;
    ++count_;
    return true;
}

// The node must belong to this chain. An End() neighbour means the head or tail moves instead of a
// neighbour's link.
std::unique_ptr<SOUND_NODE> SOUND_NODE_CHAIN::Remove(SOUND_NODE* node) {
    if (node->previous_ == End()) {
        head_ = node->next_;
    } else {
        node->previous_->next_ = node->next_;
    }
    if (node->next_ == End()) {
        tail_ = node->previous_;
    } else {
        node->next_->previous_ = node->previous_;
    }
    // Null links mark the node as free, which Append requires before it takes a node again.
    node->next_ = nullptr;
    node->previous_ = nullptr;
    --count_;
    return std::unique_ptr<SOUND_NODE>(node);
}

// Nodes join the end of this chain in their old order. Each is removed first, since Append refuses
// a node that is still linked.
void SOUND_NODE_CHAIN::TakeOver(SOUND_NODE_CHAIN& other) {
    while (SOUND_NODE* head = other.GetHead()) {
        std::unique_ptr<SOUND_NODE> node = other.Remove(head);
        Append(node);
    }
}

// Works from the tail, so the node appended last is destroyed first, and each is unlinked before
// its destructor runs.
void SOUND_NODE_CHAIN::DestroyAll() {
    while (SOUND_NODE* tail = GetTail()) Remove(tail).reset();
}
