/*
 * Loads configuration text into a flat set of sections and serves lookups and changes on them.
 * Load lets ConfigFileParse fill one node up to the next header, then switches to the child of
 * that name. Entries arrive unsorted, and Normalize puts them in the key order that the binary
 * searches need. Parsed keys and values point into the readers' buffers, so those buffers must
 * outlive the entries.
 */
#include "config/config_text_node.h"

#include "basic/string_format.h"
#include "config/config_reader.h"
#include "config/config_source.h"
#include "config/save_filter.h"

#include <algorithm>

namespace {

// Sorting and searching both go through CompareConfigKeys; if one of them used another order, the
// binary searches would miss keys that are present.
int CompareKeys(const TEXT_REF& a, const TEXT_REF& b) {
    return CompareConfigKeys(a.GetText(), a.GetLength(), b.GetText(), b.GetLength());
}

int CompareKey(const TEXT_REF& a, const WSTRING& b) {
    return CompareConfigKeys(a.GetText(), a.GetLength(), b.GetText(), b.GetLength());
}

// The index of the first entry whose key orders after the key.
size_t UpperBound(const std::vector<CONFIG_ENTRY>& entries, const WSTRING& key) {
    size_t low = 0;
    size_t high = entries.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (CompareKey(entries[middle].key, key) <= 0) low = middle + 1;
        else high = middle;
    }
    return low;
}

// The index of the first entry whose key does not order before the key.
size_t LowerBound(const std::vector<CONFIG_ENTRY>& entries, const WSTRING& key) {
    size_t low = 0;
    size_t high = entries.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (CompareKey(entries[middle].key, key) < 0) low = middle + 1;
        else high = middle;
    }
    return low;
}

}  // namespace

CONFIG_TEXT_NODE::CONFIG_TEXT_NODE(const WSTRING& name, bool caseSensitive)
    : name_(name), caseSensitive_(caseSensitive) {
    SAVE_FILTER::Acquire();
}

CONFIG_TEXT_NODE::~CONFIG_TEXT_NODE() {
    // Cleared by hand because the buffers are declared after the entries, and members are
    // destroyed in reverse order: the buffers would otherwise go first.
    Clear();
    SAVE_FILTER::Release();
}

void CONFIG_TEXT_NODE::Clear() {
    // Children go before this node's buffers, since their entries may point into them. An included
    // text's buffer stays with the node that was current when it was opened, although later
    // headers in that text can send its entries to a sibling; so children are dropped together
    // here.
    children_.clear();
    entries_.clear();
    wideBuffers_.clear();
    utf8Buffers_.clear();
}

bool CONFIG_TEXT_NODE::Load(FILE_STREAM& stream, int encoding, CONFIG_INCLUDE_OPENER* opener,
                            int32_t expectedVersion, const WSTRING& path) {
    Clear();
    CONFIG_SOURCE_STACK stack;
    stack.push_back(CONFIG_SOURCE::Open(stream, encoding, expectedVersion, path, *this));
    bool result = true;
    CONFIG_TEXT_NODE* current = this;
    for (;;) {
        WSTRING name;
        // A rejected line makes the final result false, but the loop goes on to the last header.
        if (!ConfigFileParse(*current, stack, name, opener)) result = false;
        if (name.IsEmpty()) break;
        // Headers name children of this node wherever they stand.
        current = GetOrAddChild(name);
    }
    // Reading stopped at an empty header: the included texts still open
    // get their version check.
    while (stack.size() > 1) {
        // The check needs the source, so it comes before the pop that destroys it. Its answer does
        // not change the result of Load.
        ConfigCheckIncludeVersion(*stack.back());
        stack.pop_back();
    }
    return result;
}

void CONFIG_TEXT_NODE::Normalize() {
    if (!needsSorting_) return;
    // The sort must be stable: equal keys have to keep their reading order, or "the last one read"
    // would be lost.
    std::stable_sort(entries_.begin(), entries_.end(), [](const CONFIG_ENTRY& a, const CONFIG_ENTRY& b) {
        return CompareKeys(a.key, b.key) < 0;
    });
    // Of equal keys the last one read stays.
    size_t kept = 0;
    // Example: b=1, a=2, b=3 is sorted to a=2, b=1, b=3; the second b overwrites the first, and
    // a=2, b=3 remain.
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (kept > 0 && entries_[kept - 1].key.Equals(entries_[i].key)) {
            entries_[kept - 1] = std::move(entries_[i]);
        } else {
            if (kept != i) entries_[kept] = std::move(entries_[i]);
            ++kept;
        }
    }
    entries_.resize(kept);
    needsSorting_ = false;
}

CONFIG_ENTRY* CONFIG_TEXT_NODE::FindEntry(const WSTRING& key) {
    Normalize();
    // With keys a, c, e, looking for c gives 2, so the candidate is entry 1; 0 means that all keys
    // order after the one sought.
    const size_t after = UpperBound(entries_, key);
    if (after == 0) return nullptr;
    CONFIG_ENTRY& candidate = entries_[after - 1];
    return CompareKey(candidate.key, key) == 0 ? &candidate : nullptr;
}

void CONFIG_TEXT_NODE::SetEntry(const WSTRING& key, const WSTRING& value) {
    WSTRING stored = WSTRING::CloneText(key);
    if (!caseSensitive_) stored.MakeLower();
    Normalize();
    const size_t at = LowerBound(entries_, stored);
    if (at < entries_.size() && CompareKey(entries_[at].key, stored) == 0) {
        entries_[at].value.SetOwned(value);
        return;
    }
    // This may move the array. The position is an index and stays good, where an iterator would
    // not.
    GrowForOneMore();
    CONFIG_ENTRY entry;
    entry.key.SetOwned(stored);
    entry.value.SetOwned(value);
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
}

CONFIG_TEXT_NODE* CONFIG_TEXT_NODE::AddChild(const WSTRING& name) {
    WSTRING stored = WSTRING::CloneText(name);
    if (!caseSensitive_) stored.MakeLower();
    // A name that has a child keeps it: section objects may point at it.
    return GetOrAddChild(stored);
}

CONFIG_TEXT_NODE* CONFIG_TEXT_NODE::GetChild(const WSTRING& name) const {
    const auto found = children_.find(name);
    return found != children_.end() ? found->second.get() : nullptr;
}

CONFIG_TEXT_NODE* CONFIG_TEXT_NODE::GetOrAddChild(const WSTRING& name) {
    // The name is used exactly as given; AddChild lower-cases it beforehand where needed.
    CONFIG_TEXT_NODE* child = GetChild(name);
    if (child != nullptr) return child;
    auto made = std::make_unique<CONFIG_TEXT_NODE>(name, caseSensitive_);
    child = made.get();
    children_[name] = std::move(made);
    return child;
}

void CONFIG_TEXT_NODE::NumberDuplicateKeys() {
    // Must run before anything calls Normalize, which would drop the duplicates. Only neighbours
    // count as a run: a, a, a, b, b becomes a, a#1, a#2, b, b#3, while a, b, a stays as it is.
    if (entries_.size() < 2) return;
    int32_t counter = 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const TEXT_REF& key = entries_[i].key;
        for (size_t j = i + 1; j < entries_.size() && entries_[j].key.Equals(key); ++j) {
            WSTRING numbered = key.ToWString();
            numbered.AppendChar(u'#');
            const WSTRING digits = IntToWString(counter++);
            numbered.AppendChars(digits.GetText(), digits.GetLength());
            entries_[j].key.SetOwned(numbered);
        }
    }
}

void CONFIG_TEXT_NODE::ListKeys(WSTRING_SET& keys) const {
    for (const CONFIG_ENTRY& entry : entries_) keys.insert(entry.key.ToWString());
}

void CONFIG_TEXT_NODE::ListChildNames(WSTRING_SET& names) const {
    for (const auto& child : children_) names.insert(child.first);
}

CONFIG_ENTRY& CONFIG_TEXT_NODE::AppendEntry() {
    // The new entry is not marked as unsorted here; the caller does that with SetNeedsSorting. The
    // reference holds only until the array next grows.
    GrowForOneMore();
    entries_.emplace_back();
    return entries_.back();
}

void CONFIG_TEXT_NODE::GrowForOneMore() {
    const size_t capacity = entries_.capacity();
    // Asks for capacities of 2, 5, 9, 15 and so on; the added 2 gets the growth started from 0.
    if (entries_.size() == capacity) entries_.reserve(capacity + capacity / 2 + 2);
}

void CONFIG_TEXT_NODE::AddBuffer(std::unique_ptr<WIDE_LINE_READER> reader) {
    wideBuffers_.push_back(std::move(reader));
}

void CONFIG_TEXT_NODE::AddBuffer(std::unique_ptr<UTF8_LINE_READER> reader) {
    utf8Buffers_.push_back(std::move(reader));
}
