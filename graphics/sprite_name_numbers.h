// SPRITE_NAME_NUMBERS: a 20-bit number for every image name the scaled
// sprite cache holds objects of. Names are lower-cased and normalised as
// paths first, so spellings of one file share a number. Each Acquire is
// paired with a Release; a number is free again once its count reaches 0.
// New numbers are handed out round the range, starting after the last one
// given, so a freed number is not reused at once.
//
// All operations take the lock: cached objects give their numbers back
// when the object cache destroys them, which its memory release may do on
// any thread.
#pragma once

#include <cstdint>
#include <map>

#include "basic/kvstring.h"
#include "platform/critical_section.h"

class SPRITE_NAME_NUMBERS {
public:
    static constexpr uint32_t LAST_NUMBER = 0xFFFFF;
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    // The name lower-cased and normalised as a path.
    static WSTRING Normalize(const WSTRING& name);

    // The name's number with one more reference; a new name takes the first
    // free number at or after the next one to try. NONE when every number
    // is taken.
    uint32_t Acquire(const WSTRING& name);
    // One reference less; the last one frees the number. An unknown number
    // is ignored.
    void Release(uint32_t number);
    // The number of a known name, or NONE; takes no reference.
    uint32_t Find(const WSTRING& name);
    // A copy of the normalised name of the number (empty when unknown).
    WSTRING NameOf(uint32_t number);
    // The references of the number (0 when unknown).
    int32_t CountOf(uint32_t number);
    // Forgets every name.
    void Clear();

private:
    struct ENTRY {
        uint32_t number;
        int32_t count;
    };

    platform::CRITICAL_SECTION lock_;
    std::map<WSTRING, ENTRY, WStringLess> byName_;
    std::map<uint32_t, WSTRING> byNumber_;
    uint32_t next_ = 0;
};
