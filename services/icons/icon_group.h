// ICON_GROUP: one icon of the icon manager, a lower-case name "group/name"
// with its entries, and ICON_NAME_TABLE, the chained hash table that finds
// icons by name.
#pragma once

#include <cstdint>
#include <forward_list>
#include <string>
#include <vector>

#include "kvcore/interface/iicon_manager.h"

// The file name that keeps an entry when an icon is overridden.
constexpr const char* ICON_FALLBACK = "fallback";

struct ICON_GROUP {
    std::string name;
    std::vector<ICON_ENTRY> entries;
    // The icon's number: its position in the manager's icon array.
    uint16_t index = 0;

    // The name followed by " [file phase]" per entry.
    std::string Describe() const;
    bool HasFallback() const;
    // Takes the newer definition's entries position by position, except
    // "fallback" ones, when both have as many entries (logged at level 3);
    // else changes nothing and logs the refusal at level 1.
    void Override(const ICON_GROUP& newer);
};

// Lower-cases A to Z only.
std::string LowerIconName(std::string name);

class ICON_NAME_TABLE {
public:
    // 193 buckets, the first listed prime not below 100.
    ICON_NAME_TABLE();

    // hash = hash * 65599 + byte (signed) over the bytes, 32-bit.
    static uint32_t Hash(const char* text, size_t length);

    // The icon of exactly that name, or null.
    ICON_GROUP* Find(const std::string& name) const;
    // Enters the icon (not owned) at the front of its chain, growing the
    // table first when the count would pass the bucket count. False when
    // the name is already there.
    bool Insert(ICON_GROUP* group);

    uint32_t GetBucketCount() const { return static_cast<uint32_t>(buckets_.size()); }
    uint32_t GetCount() const { return count_; }
    // The icons bucket by bucket, each chain from its front.
    std::vector<const ICON_GROUP*> List() const;

private:
    std::vector<std::forward_list<ICON_GROUP*>> buckets_;
    uint32_t count_ = 0;
};
