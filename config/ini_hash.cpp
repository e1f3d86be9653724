/*
 * Pools byte strings in linked chains so that equal texts share one address. Intern adds a node
 * only when Find misses, and grows the bucket array through Rebuild beforehand. Growth relinks the
 * nodes without touching their text buffers, so pointers already given out stay good.
 */
#include "config/ini_hash.h"

#include "basic/hash_primes.h"

#include <cstring>

INI_HASH::INI_HASH(uint32_t wantedSize) : buckets_(NextHashPrime(wantedSize), nullptr), count_(0) {}

INI_HASH::~INI_HASH() { Destroy(); }

uint32_t INI_HASH::Hash(const char* text, size_t length) {
    uint32_t hash = 0;
    // Bytes from 0x80 up count as negative, and the sum wraps at 32 bits: "ab" gives 97 * 65599 +
    // 98 = 6363201, and a single 0xFF gives 0xFFFFFFFF.
    for (size_t i = 0; i < length; ++i) hash = hash * 65599u + uint32_t(int32_t(static_cast<signed char>(text[i])));
    return hash;
}

const char* INI_HASH::Find(const char* text, size_t length) const {
    // After Destroy there are no buckets, and the modulo below would divide by zero.
    if (buckets_.empty()) return nullptr;
    const uint32_t hash = Hash(text, length);
    for (NODE* node = buckets_[hash % buckets_.size()]; node != nullptr; node = node->next) {
        if (node->hash == hash && node->length == length && std::memcmp(node->text.get(), text, length) == 0) {
            return node->text.get();
        }
    }
    return nullptr;
}

const char* INI_HASH::Intern(const char* text, size_t length) {
    if (const char* found = Find(text, length)) return found;
    // This also brings back a destroyed pool: with 0 buckets, 1 > 0 forces a rebuild before the
    // modulo.
    if (count_ + 1 > buckets_.size()) Rebuild(count_ + 1);
    NODE* node = new NODE;
    node->hash = Hash(text, length);
    node->length = length;
    node->text.reset(new char[length + 1]);
    if (length > 0) std::memcpy(node->text.get(), text, length);
    node->text[length] = 0;
    NODE*& head = buckets_[node->hash % buckets_.size()];
    node->next = head;
    head = node;
    ++count_;
    return node->text.get();
}

void INI_HASH::Rebuild(uint32_t wanted) {
    std::vector<NODE*> buckets(NextHashPrime(wanted), nullptr);
    for (NODE* head : buckets_) {
        while (head != nullptr) {
            // The link is saved first because relinking overwrites it.
            NODE* next = head->next;
            NODE*& slot = buckets[head->hash % buckets.size()];
            head->next = slot;
            slot = head;
            head = next;
        }
    }
    buckets_.swap(buckets);
}

void INI_HASH::Clear() {
    for (NODE*& head : buckets_) {
        while (head != nullptr) {
            NODE* next = head->next;
            delete head;
            head = next;
        }
    }
    count_ = 0;
}

void INI_HASH::Destroy() {
    Clear();
    std::vector<NODE*>().swap(buckets_);
}
