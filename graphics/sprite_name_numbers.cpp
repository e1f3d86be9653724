/*
 * Keeps two maps in step under one lock: normalised name to number and count, and number back to
 * name. Acquire enters a new name in both or raises its count; Release lowers the count and takes
 * the name out of both at zero. The lookups leave counts alone, and names are normalised before
 * the lock is taken.
 */
#include "graphics/sprite_name_numbers.h"

namespace {

// Wraps round the range: 0xFFFFF is followed by 0.
uint32_t After(uint32_t number) { return number >= SPRITE_NAME_NUMBERS::LAST_NUMBER ? 0 : number + 1; }

}  // namespace

WSTRING SPRITE_NAME_NUMBERS::Normalize(const WSTRING& name) {
    WSTRING normal = WSTRING::CloneText(name);
    normal.MakeLower();
    normal.NormalizePath();
    return normal;
}

uint32_t SPRITE_NAME_NUMBERS::Acquire(const WSTRING& name) {
    const WSTRING normal = Normalize(name);
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    const auto known = byName_.find(normal);
    if (known != byName_.end()) {
        ++known->second.count;
        return known->second.number;
    }
    // Numbers start at 0, so LAST_NUMBER + 1 entries means all are taken; without this test the
    // search below would never end.
    if (byNumber_.size() > LAST_NUMBER) return NONE;
    uint32_t number = next_;
    while (byNumber_.count(number) != 0) number = After(number);
    byName_.emplace(normal, ENTRY{number, 1});
    byNumber_.emplace(number, normal);
    next_ = After(number);
    return number;
}

void SPRITE_NAME_NUMBERS::Release(uint32_t number) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    const auto entry = byNumber_.find(number);
    if (entry == byNumber_.end()) return;
    const auto named = byName_.find(entry->second);
    // While references remain, the name stays in both maps.
    if (named != byName_.end() && --named->second.count > 0) return;
    if (named != byName_.end()) byName_.erase(named);
    byNumber_.erase(entry);
}

uint32_t SPRITE_NAME_NUMBERS::Find(const WSTRING& name) {
    const WSTRING normal = Normalize(name);
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    const auto known = byName_.find(normal);
    return known == byName_.end() ? NONE : known->second.number;
}

WSTRING SPRITE_NAME_NUMBERS::NameOf(uint32_t number) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    const auto entry = byNumber_.find(number);
    // The clone is made while the guard still holds the lock, before another thread can erase the
    // entry.
    return entry == byNumber_.end() ? WSTRING() : WSTRING::CloneText(entry->second);
}

int32_t SPRITE_NAME_NUMBERS::CountOf(uint32_t number) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    const auto entry = byNumber_.find(number);
    if (entry == byNumber_.end()) return 0;
    const auto named = byName_.find(entry->second);
    return named == byName_.end() ? 0 : named->second.count;
}

void SPRITE_NAME_NUMBERS::Clear() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    byName_.clear();
    byNumber_.clear();
    next_ = 0;
}
