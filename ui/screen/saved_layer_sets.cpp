/*
 * Keeps saved layer sets in a map that owns them. A null key stands for a number: Save takes the
 * one after the greatest, while Get and Drop act on the greatest, so unnamed saves and drops work
 * like a stack.
 */
#include "ui/screen/saved_layer_sets.h"

#include <cstdint>

namespace {

bool IsDecimal(const std::string& key) {
    // At most nine digits keep std::stoll within range.
    if (key.empty() || key.size() > 9) return false;
    for (char c : key) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

SAVED_LAYER_SETS::MAP::const_iterator SAVED_LAYER_SETS::LastNumbered() const {
    auto best = sets_.end();
    long long bestValue = -1;
    // In ASCII ":" follows "9", so the walk ends once no key can start with a digit. Byte order
    // puts "10" before "9", hence the comparison by value.
    for (auto it = sets_.begin(); it != sets_.end() && it->first < ":"; ++it) {
        if (!IsDecimal(it->first)) continue;
        const long long value = std::stoll(it->first);
        if (value > bestValue) {
            best = it;
            bestValue = value;
        }
    }
    return best;
}

SAVED_LAYER_SETS::MAP::iterator SAVED_LAYER_SETS::Find(const char* key) {
    if (key != nullptr) return sets_.find(key);
    auto found = LastNumbered();
    return found == sets_.end() ? sets_.end() : sets_.find(found->first);
}

std::string SAVED_LAYER_SETS::NextUnnamedKey() const {
    auto last = LastNumbered();
    if (last == sets_.end()) return "0";
    return std::to_string(std::stoll(last->first) + 1);
}

std::string SAVED_LAYER_SETS::Save(const char* key, std::unique_ptr<SAVED_LAYERS> set) {
    const std::string name = key != nullptr ? std::string(key) : NextUnnamedKey();
    // Replacing deletes the earlier set, so pointers to it from Get end here.
    sets_[name] = std::move(set);
    return name;
}

SAVED_LAYERS* SAVED_LAYER_SETS::Get(const char* key) {
    auto found = Find(key);
    return found != sets_.end() ? found->second.get() : nullptr;
}

void SAVED_LAYER_SETS::Drop(const char* key) {
    auto found = Find(key);
    if (found != sets_.end()) sets_.erase(found);
}
