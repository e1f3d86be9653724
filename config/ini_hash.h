// INI_HASH: the name pool of an ini store, a chained hash set of 8-bit
// texts. Every text is kept once; asking for a text already present gives
// the pooled copy, so names can be compared by address.
//
// Hash: h = h * 65599 + c over the characters taken as signed; the bucket
// is h modulo the bucket count, a prime of the usual list. Before an
// insertion that would make the texts outnumber the buckets, the buckets
// are rebuilt with the next prime not below that number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class INI_HASH {
public:
    // Bucket count: the first listed prime not below wantedSize.
    explicit INI_HASH(uint32_t wantedSize = 100);
    ~INI_HASH();
    INI_HASH(const INI_HASH&) = delete;
    INI_HASH& operator=(const INI_HASH&) = delete;

    // The pooled copy of the text (length bytes, need not be terminated),
    // copied in when absent. The copy is zero-terminated and stays at its
    // address until Clear.
    const char* Intern(const char* text, size_t length);
    // The pooled copy, or null.
    const char* Find(const char* text, size_t length) const;
    // Frees every pooled text; the bucket count stays.
    void Clear();
    // Clear, then frees the buckets.
    void Destroy();

    uint32_t GetBucketCount() const { return uint32_t(buckets_.size()); }
    uint32_t GetCount() const { return count_; }

    static uint32_t Hash(const char* text, size_t length);

private:
    struct NODE {
        NODE* next;
        uint32_t hash;
        size_t length;
        std::unique_ptr<char[]> text;
    };

    void Rebuild(uint32_t wanted);

    std::vector<NODE*> buckets_;
    uint32_t count_;
};
