// SAVED_LAYER_SETS: the screen's layer sets saved by "SAVE_LAYERS", by key
// text in byte order. Keys before ":" that are wholly decimal numbers are
// the numbered ones: an unnamed save takes the greatest number (by value,
// so "10" follows "9") plus one, an unnamed lookup finds the greatest. "RESTORE_LAYERS" reads a set back and
// "DROP_STATE" forgets one. What a set holds is its saver's business.
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

// One saved set; its saver derives from it.
class SAVED_LAYERS {
public:
    virtual ~SAVED_LAYERS() = default;
};

class SAVED_LAYER_SETS {
public:
    using MAP = std::map<std::string, std::unique_ptr<SAVED_LAYERS>>;

    // With a key (not null) the entry of exactly that key; without one the
    // last numbered entry before ":"; else end.
    MAP::iterator Find(const char* key);
    MAP::iterator end() { return sets_.end(); }
    // The key an unnamed save takes: the number after the last numbered
    // entry, or "0".
    std::string NextUnnamedKey() const;
    // Stores the set under the key (null: the next unnamed key), replacing
    // an earlier one; answers the key.
    std::string Save(const char* key, std::unique_ptr<SAVED_LAYERS> set);
    // The set found as Find finds it, or null.
    SAVED_LAYERS* Get(const char* key);
    // Erases the entry found as Find finds it; nothing when none is.
    void Drop(const char* key);
    size_t GetCount() const { return sets_.size(); }
    bool Has(const std::string& key) const { return sets_.count(key) != 0; }
    void Clear() { sets_.clear(); }
    void Erase(MAP::iterator at) { sets_.erase(at); }

private:
    // The numbered entry of the greatest value, or end.
    MAP::const_iterator LastNumbered() const;

    MAP sets_;
};
