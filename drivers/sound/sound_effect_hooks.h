// The sound system's effect hooks: objects that may take a named sound
// effect over before the effect server plays it, or refuse it. They are
// asked in ascending priority; a new hook goes after every hook of equal
// or lower priority. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "basic/kvstring.h"
#include "kvcore/interface/iovu_sound_graph.h"

namespace SOUND_SYSTEM {

// An entry of the "media" configuration: its index (0 when the caller
// does not know it) and its dotted name ("effects.ui.button").
struct EFFECT_REFERENCE {
    int32_t id = 0;
    CSTRING name;
};

class SOUND_EFFECT_HOOK {
public:
    // Answers of OnEffect.
    enum : int32_t { EFFECT_TAKEN = 0, EFFECT_PASSED = 1, EFFECT_REFUSED = 2 };

    virtual ~SOUND_EFFECT_HOOK() = default;
    // EFFECT_TAKEN: the hook plays the effect and takes `done` (may be
    // empty) over, calling it once when the effect has ended.
    // EFFECT_REFUSED: the effect is not played. Anything else: the next
    // hook is asked. `done` stays the caller's unless taken.
    virtual int32_t OnEffect(const EFFECT_REFERENCE& effect, std::unique_ptr<SOUND_DONE_CALLBACK>& done) = 0;
};

class EFFECT_HOOK_LIST;

// Keeps a hook in its list; Reset (or destruction) removes every entry of
// the hook and frees it. Move-only.
class EFFECT_HOOK_REGISTRATION {
public:
    EFFECT_HOOK_REGISTRATION() = default;
    EFFECT_HOOK_REGISTRATION(std::weak_ptr<EFFECT_HOOK_LIST*> list, SOUND_EFFECT_HOOK* hook)
        : list_(std::move(list)), hook_(hook) {}
    ~EFFECT_HOOK_REGISTRATION() { Reset(); }
    EFFECT_HOOK_REGISTRATION(EFFECT_HOOK_REGISTRATION&& other) noexcept;
    EFFECT_HOOK_REGISTRATION& operator=(EFFECT_HOOK_REGISTRATION&& other) noexcept;
    EFFECT_HOOK_REGISTRATION(const EFFECT_HOOK_REGISTRATION&) = delete;
    EFFECT_HOOK_REGISTRATION& operator=(const EFFECT_HOOK_REGISTRATION&) = delete;

    void Reset();
    bool IsEmpty() const { return hook_ == nullptr; }

private:
    std::weak_ptr<EFFECT_HOOK_LIST*> list_;
    SOUND_EFFECT_HOOK* hook_ = nullptr;
};

class EFFECT_HOOK_LIST {
public:
    EFFECT_HOOK_LIST() : self_(std::make_shared<EFFECT_HOOK_LIST*>(this)) {}
    // Frees the hooks still listed; their registrations become empty.
    ~EFFECT_HOOK_LIST();
    EFFECT_HOOK_LIST(const EFFECT_HOOK_LIST&) = delete;
    EFFECT_HOOK_LIST& operator=(const EFFECT_HOOK_LIST&) = delete;

    // Takes the hook over.
    EFFECT_HOOK_REGISTRATION Add(int32_t priority, std::unique_ptr<SOUND_EFFECT_HOOK> hook);
    // Every entry of the hook goes; the hook is freed.
    void Remove(SOUND_EFFECT_HOOK* hook);
    // Asks the hooks in order until one answers EFFECT_TAKEN or
    // EFFECT_REFUSED; that answer, or EFFECT_PASSED.
    int32_t Ask(const EFFECT_REFERENCE& effect, std::unique_ptr<SOUND_DONE_CALLBACK>& done);
    size_t GetCount() const { return entries_.size(); }

private:
    struct ENTRY {
        int32_t priority;
        SOUND_EFFECT_HOOK* hook;
    };
    std::vector<ENTRY> entries_;
    std::vector<std::unique_ptr<SOUND_EFFECT_HOOK>> owned_;
    std::shared_ptr<EFFECT_HOOK_LIST*> self_;
};

}  // namespace SOUND_SYSTEM
