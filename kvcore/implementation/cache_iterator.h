// CACHE_ITERATOR: the objects of one provider index as
// CACHE_IMP::EnumerateProvider found them, each holding one reference
// until the iterator is deleted. Objects that were referenced already come
// first, then the ones the enumeration revived, each group by ascending id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CACHE_IMP;
class CACHEOBJ;

class CACHE_ITERATOR {
public:
    CACHE_ITERATOR(CACHE_IMP* cache, std::vector<CACHEOBJ*> objects);
    // Gives every reference back through CACHE_IMP::Release.
    virtual ~CACHE_ITERATOR();
    CACHE_ITERATOR(const CACHE_ITERATOR&) = delete;
    CACHE_ITERATOR& operator=(const CACHE_ITERATOR&) = delete;

    virtual void Next();
    // The object at the cursor, null at the end.
    virtual CACHEOBJ* Current() const;
    virtual bool AtEnd() const;
    uint32_t GetCount() const { return static_cast<uint32_t>(objects_.size()); }

private:
    CACHE_IMP* cache_;
    // A list of its own (not the objects' idle links), so that two
    // enumerations of one provider never share links.
    std::vector<CACHEOBJ*> objects_;
    size_t cursor_ = 0;
};
