/*
 * Steps a cursor over a fixed list of objects; the destructor releases each of them through the
 * stored cache pointer, wherever the cursor stands, so the cache must outlive the iterator.
 */
#include "kvcore/implementation/cache_iterator.h"

#include <utility>

#include "kvcore/implementation/cache_imp.h"

CACHE_ITERATOR::CACHE_ITERATOR(CACHE_IMP* cache, std::vector<CACHEOBJ*> objects)
    : cache_(cache), objects_(std::move(objects)) {}

CACHE_ITERATOR::~CACHE_ITERATOR() {
    for (CACHEOBJ* object : objects_) cache_->Release(object);
}

void CACHE_ITERATOR::Next() {
    if (cursor_ < objects_.size()) ++cursor_;
}

CACHEOBJ* CACHE_ITERATOR::Current() const { return cursor_ < objects_.size() ? objects_[cursor_] : nullptr; }

bool CACHE_ITERATOR::AtEnd() const { return cursor_ >= objects_.size(); }
