/*
 * Keeps a priority-ordered list of effect hooks and asks them in turn about an effect. The list
 * owns the hooks, while each registration holds a raw hook pointer and a weak link to the list.
 * That link expires when the list is destroyed, so a registration may outlive it and its Reset
 * then removes nothing.
 */
#include "drivers/sound/sound_effect_hooks.h"

#include <algorithm>

namespace SOUND_SYSTEM {

EFFECT_HOOK_REGISTRATION::EFFECT_HOOK_REGISTRATION(EFFECT_HOOK_REGISTRATION&& other) noexcept
    : list_(std::move(other.list_)), hook_(other.hook_) {
    // Leaves the source empty, so that its destructor does not remove the hook that has just
    // moved.
    other.hook_ = nullptr;
}

EFFECT_HOOK_REGISTRATION& EFFECT_HOOK_REGISTRATION::operator=(EFFECT_HOOK_REGISTRATION&& other) noexcept {
    if (this != &other) {
        // The hook held so far leaves its list first. Without the self-check above, this would
        // drop the very hook being assigned.
        Reset();
        list_ = std::move(other.list_);
        hook_ = other.hook_;
        other.hook_ = nullptr;
    }
    return *this;
}

void EFFECT_HOOK_REGISTRATION::Reset() {
    SOUND_EFFECT_HOOK* hook = hook_;
    // Cleared before Remove, which destroys the hook: a Reset reached again from that destructor
    // finds nothing to do.
    hook_ = nullptr;
    if (hook == nullptr) return;
    if (std::shared_ptr<EFFECT_HOOK_LIST*> list = list_.lock()) (*list)->Remove(hook);
    list_.reset();
}

EFFECT_HOOK_LIST::~EFFECT_HOOK_LIST() {
    // The link goes first, so a registration that is reset while the hooks are being destroyed no
    // longer reaches this list.
    self_.reset();
    entries_.clear();
    owned_.clear();
}

EFFECT_HOOK_REGISTRATION EFFECT_HOOK_LIST::Add(int32_t priority, std::unique_ptr<SOUND_EFFECT_HOOK> hook) {
    if (!hook) return EFFECT_HOOK_REGISTRATION();
    SOUND_EFFECT_HOOK* raw = hook.get();
    // Finds the first entry of strictly higher priority: adding 20 to 10, 20, 30 inserts before
    // 30, behind the older 20.
    auto at = std::find_if(entries_.begin(), entries_.end(),
                           [priority](const ENTRY& entry) { return entry.priority > priority; });
    entries_.insert(at, ENTRY{priority, raw});
    owned_.push_back(std::move(hook));
    return EFFECT_HOOK_REGISTRATION(self_, raw);
}

void EFFECT_HOOK_LIST::Remove(SOUND_EFFECT_HOOK* hook) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [hook](const ENTRY& entry) { return entry.hook == hook; }),
                   entries_.end());
    owned_.erase(std::remove_if(owned_.begin(), owned_.end(),
                                [hook](const std::unique_ptr<SOUND_EFFECT_HOOK>& owned) { return owned.get() == hook; }),
                 owned_.end());
}

int32_t EFFECT_HOOK_LIST::Ask(const EFFECT_REFERENCE& effect, std::unique_ptr<SOUND_DONE_CALLBACK>& done) {
    // A hook may register or remove hooks while it is asked: the list is
    // walked on a copy, and a hook removed meanwhile is not asked.
    const std::vector<ENTRY> entries = entries_;
    for (const ENTRY& entry : entries) {
        const bool listed = std::any_of(entries_.begin(), entries_.end(),
                                        [&entry](const ENTRY& current) { return current.hook == entry.hook; });
        if (!listed) continue;
        const int32_t answer = entry.hook->OnEffect(effect, done);
        if (answer == SOUND_EFFECT_HOOK::EFFECT_TAKEN || answer == SOUND_EFFECT_HOOK::EFFECT_REFUSED) return answer;
    }
    return SOUND_EFFECT_HOOK::EFFECT_PASSED;
}

}  // namespace SOUND_SYSTEM
