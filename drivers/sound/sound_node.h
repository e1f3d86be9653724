// SOUND_NODE: a node of the sound graph, connected output to input. Sources
// push buffers downstream (Emit into the next node's Push); the output
// stage pulls them from upstream (Pull). Control messages travel in order
// with the samples in both modes. Every operation has a default that node
// kinds override; buffers are handed on by moving their owner.
//
// With "sound"."filters_log_to_wav" on (read when the node is made), every
// buffer the node emits also goes to "<GetName()>.wav" in the "app" root,
// which holds the last sound that passed: an end message closes the file
// and the next buffer starts it anew.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "basic/kvstring.h"
#include "drivers/sound/sound_buffer.h"

class SOUND_CHANNEL;
class WAV_FILE_WRITER;

// A channel's {duration, position} in milliseconds.
struct SOUND_POSITION {
    int32_t duration = 0;
    int32_t position = 0;
};

// Results of Pull.
enum SOUND_PULL_RESULT : int32_t {
    PULL_DELIVERED = 0,
    PULL_NOT_PULLABLE = 1,
    PULL_NOTHING_YET = 3,
    PULL_NOT_RUNNING = 4,
};

// Bits of the node's flags.
enum SOUND_NODE_FLAG : int32_t {
    NODE_KEEPS_STATE_AT_END_JOINED = 0x40,  // OnControl ignores CTRL_END_JOINED
};

// The entry node of a channel: named without the channel's index.
constexpr char FORMAT_CATCHER_NAME[] = "format_catcher";

class SOUND_NODE {
public:
    // name: a constant text that outlives the node.
    explicit SOUND_NODE(const char* name, intptr_t parameter = 0);
    // Closes the dump file.
    virtual ~SOUND_NODE();
    SOUND_NODE(const SOUND_NODE&) = delete;
    SOUND_NODE& operator=(const SOUND_NODE&) = delete;

    // A pulled data buffer: out = in, then OnPass; 0.
    virtual int32_t ProcessPulled(SOUND_BUFFER_OWNER in, SOUND_BUFFER_OWNER* out);
    // A pushed data buffer: OnPass, then Emit to output 0.
    virtual void ProcessPushed(SOUND_BUFFER_OWNER in);
    // Sees a buffer passing (out null when pushed); nothing.
    virtual void OnPass(SOUND_BUFFER* in, SOUND_BUFFER* out);
    // Kinds 2 and 3 call Reset; kind 1 too unless the node keeps its state
    // at a joined end.
    virtual void OnControl(SOUND_BUFFER& message);
    // Dumps the buffer when asked to, then pushes it into the node at that
    // output (released when nothing is connected there).
    virtual void Emit(SOUND_BUFFER_OWNER buffer, int32_t output);
    virtual int32_t GetInputCount() const;
    virtual int32_t GetOutputCount() const;
    // The name, or "<name>_c<index>" in a channel; the format catcher's is
    // always its own.
    virtual CSTRING GetName() const;
    // Pulls from input 0: results other than 0 and 3 pass unchanged;
    // nothing delivered is 3; a control message is delivered unchanged; a
    // data buffer goes through ProcessPulled. 1 without an input.
    virtual int32_t Pull(SOUND_BUFFER_OWNER* out, int32_t output);
    // A data buffer to ProcessPushed; a control message to OnControl, then
    // unchanged to Emit on output 0.
    virtual void Push(SOUND_BUFFER_OWNER buffer);
    // Sizes the input and output tables (new entries unconnected).
    virtual void Setup();
    virtual void Start();
    // Closes the dump file, then Discard(1).
    virtual void Stop();
    virtual void Pause();
    virtual void Resume();
    virtual void Seek(int32_t position, int32_t kind);
    virtual void Reset();
    virtual void Discard(int32_t flag);

    // Connects upstream's output to downstream's input (both set up).
    static void Connect(SOUND_NODE& upstream, int32_t output, SOUND_NODE& downstream, int32_t input);
    SOUND_NODE* GetInput(int32_t index) const;
    SOUND_NODE* GetOutput(int32_t index) const;
    void SetInput(int32_t index, SOUND_NODE* node);
    void SetOutput(int32_t index, SOUND_NODE* node);

    // The channel the node works for, with its index; -1 outside channels.
    void SetChannel(SOUND_CHANNEL* channel, int32_t index);
    SOUND_CHANNEL* GetChannel() const { return channel_; }
    void SetPositionRecord(SOUND_POSITION* position) { position_ = position; }
    SOUND_POSITION* GetPositionRecord() const { return position_; }
    int32_t GetFlags() const { return flags_; }
    void SetFlags(int32_t flags) { flags_ = flags; }
    intptr_t GetParameter() const { return parameter_; }
    const char* GetBaseName() const { return name_; }
    // The next node in the chain the node belongs to, or null.
    SOUND_NODE* GetNextInChain() const;

protected:
    void CloseDump();

private:
    friend class SOUND_NODE_CHAIN;

    void Dump(const SOUND_BUFFER& buffer);

    std::unique_ptr<WAV_FILE_WRITER> dump_;
    std::vector<SOUND_NODE*> inputs_;
    std::vector<SOUND_NODE*> outputs_;
    SOUND_NODE* next_ = nullptr;  // chain links: end marker, or null in no chain
    SOUND_NODE* previous_ = nullptr;
    SOUND_POSITION* position_ = nullptr;
    const char* name_;
    SOUND_CHANNEL* channel_ = nullptr;
    int32_t channelIndex_ = -1;
    int32_t flags_ = 0;
    intptr_t parameter_;
    bool dumpEnabled_;
};

// A chain of nodes {head, tail, count} that owns them: the nodes of one
// request (source first) or a channel's converters in processing order.
class SOUND_NODE_CHAIN {
public:
    SOUND_NODE_CHAIN() = default;
    // Destroys the nodes, last first.
    ~SOUND_NODE_CHAIN() { DestroyAll(); }
    SOUND_NODE_CHAIN(const SOUND_NODE_CHAIN&) = delete;
    SOUND_NODE_CHAIN& operator=(const SOUND_NODE_CHAIN&) = delete;

    // A node already in a chain is refused (stays with the caller: false).
    bool Append(std::unique_ptr<SOUND_NODE>& node);
    // The node, which must be in this chain, taken out.
    std::unique_ptr<SOUND_NODE> Remove(SOUND_NODE* node);
    // Appends every node of other, in order; other is left empty.
    void TakeOver(SOUND_NODE_CHAIN& other);
    void DestroyAll();
    SOUND_NODE* GetHead() const { return head_ == End() ? nullptr : head_; }
    SOUND_NODE* GetTail() const { return tail_ == End() ? nullptr : tail_; }
    int32_t GetCount() const { return count_; }

    // The end marker of the links (a pointer-sized -1).
    static SOUND_NODE* End() { return reinterpret_cast<SOUND_NODE*>(intptr_t(-1)); }

private:
    SOUND_NODE* head_ = End();
    SOUND_NODE* tail_ = End();
    int32_t count_ = 0;
};
