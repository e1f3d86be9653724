/*
 * Holds the behaviour of a single icon and of the table that finds icons by name. An icon can
 * describe itself for the log and take over entries from a newer definition. The table stores bare
 * pointers in chains chosen by the hash of the name, so an icon must outlive its use there and
 * keep its name unchanged, or Find would search the wrong chain.
 */
#include "services/icons/icon_group.h"

#include "basic/debug_logger.h"
#include "basic/hash_primes.h"
#include "basic/text_types.h"

#include <cstring>

std::string LowerIconName(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

std::string ICON_GROUP::Describe() const {
    std::string text = name;
    for (const ICON_ENTRY& entry : entries) {
        // The phase is printed unsigned, so -1 shows as 4294967295.
        text += " [" + ToStd(entry.file) + " " + std::to_string(static_cast<uint32_t>(entry.phase)) + "]";
    }
    return text;
}

bool ICON_GROUP::HasFallback() const {
    for (const ICON_ENTRY& entry : entries) {
        if (ToStd(entry.file) == ICON_FALLBACK) return true;
    }
    return false;
}

void ICON_GROUP::Override(const ICON_GROUP& newer) {
    if (newer.entries.size() != entries.size()) {
        LOG(power, 1, "Trying to override icon  %s  with  %s  but the sizes differ", Describe().c_str(),
            newer.Describe().c_str());
        return;
    }
    LOG(power, 3, "Overriding icon  %s  with  %s", Describe().c_str(), newer.Describe().c_str());
    for (size_t i = 0; i < entries.size(); ++i) {
        // Skipping keeps the old file and phase together. Old entries [a 0] [b 1] overridden by
        // [fallback 5] [c 2] become [a 0] [c 2]; name and index stay as they were.
        if (ToStd(newer.entries[i].file) == ICON_FALLBACK) continue;
        entries[i] = newer.entries[i];
    }
}

ICON_NAME_TABLE::ICON_NAME_TABLE() : buckets_(NextHashPrime(100)) {}

uint32_t ICON_NAME_TABLE::Hash(const char* text, size_t length) {
    uint32_t hash = 0;
    for (size_t i = 0; i < length; ++i) {
        // Going through signed char makes bytes from 0x80 up count as negative on every platform,
        // whatever the signedness of plain char. "ab" gives 97 * 65599 + 98 = 6363201, which is
        // chain 184 of 193.
        hash = hash * 65599u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
    }
    return hash;
}

ICON_GROUP* ICON_NAME_TABLE::Find(const std::string& name) const {
    const auto& chain = buckets_[Hash(name.data(), name.size()) % buckets_.size()];
    for (ICON_GROUP* group : chain) {
        if (group->name == name) return group;
    }
    return nullptr;
}

bool ICON_NAME_TABLE::Insert(ICON_GROUP* group) {
    if (Find(group->name)) return false;
    // Keeps the average chain at one icon or fewer: with 193 buckets the 194th icon triggers
    // growth. Each entry is hashed again because its chain depends on the bucket count, so the
    // order List() gives can change after an insert.
    if (count_ + 1 > buckets_.size()) {
        std::vector<std::forward_list<ICON_GROUP*>> grown(NextHashPrime(count_ + 1));
        for (const auto& chain : buckets_) {
            for (ICON_GROUP* entry : chain) {
                grown[Hash(entry->name.data(), entry->name.size()) % grown.size()].push_front(entry);
            }
        }
        buckets_.swap(grown);
    }
    buckets_[Hash(group->name.data(), group->name.size()) % buckets_.size()].push_front(group);
    ++count_;
    return true;
}

std::vector<const ICON_GROUP*> ICON_NAME_TABLE::List() const {
    std::vector<const ICON_GROUP*> groups;
    groups.reserve(count_);
    for (const auto& chain : buckets_) {
        for (const ICON_GROUP* group : chain) groups.push_back(group);
    }
    return groups;
}
