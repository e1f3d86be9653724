/*
 * Holds one registry store for the whole process and offers functions that read or write a single
 * value in it. Each function fetches the store pointer once and returns false when no store is
 * open. Writers create the key before setting the value, and readers pass a result on only after
 * the store has delivered it.
 */
#include "basic/registry_functions.h"

#include <atomic>
#include <vector>

using platform::REGISTRY_STORE;

namespace {

// The atomic covers the pointer only, not the lifetime of the store: a pointer fetched earlier
// dangles once the store is replaced or closed.
std::atomic<REGISTRY_STORE*> g_store{nullptr};

}  // namespace

platform::REGISTRY_LOAD OpenRegistryStore(const std::string& folder) {
    REGISTRY_STORE* store = new REGISTRY_STORE;
    const platform::REGISTRY_LOAD result = store->Open(folder);
    store->CreateKey(platform::HKEY_LOCAL_MACHINE, u"SOFTWARE");
    // The new store is loaded and has its standard key before it becomes visible. It is installed
    // whatever the load result, which the caller gets back.
    delete g_store.exchange(store);
    return result;
}

void CloseRegistryStore() { delete g_store.exchange(nullptr); }

REGISTRY_STORE* GetRegistryStore() { return g_store.load(); }

bool RegWriteBinary(platform::HIVE root, const char16_t* path, const char16_t* name, const void* data,
                    uint32_t size) {
    REGISTRY_STORE* store = GetRegistryStore();
    return store != nullptr && store->CreateKey(root, path) && store->SetBinary(root, path, name, data, size);
}

bool RegWriteByte(platform::HIVE root, const char16_t* path, const char16_t* name, uint8_t value) {
    return RegWriteBinary(root, path, name, &value, 1);
}

bool RegWriteDword(platform::HIVE root, const char16_t* path, const char16_t* name, uint32_t value) {
    REGISTRY_STORE* store = GetRegistryStore();
    return store != nullptr && store->CreateKey(root, path) && store->SetDword(root, path, name, value);
}

bool RegWriteString(platform::HIVE root, const char16_t* path, const char16_t* name, const char16_t* text) {
    REGISTRY_STORE* store = GetRegistryStore();
    return store != nullptr && text != nullptr && store->CreateKey(root, path) &&
           store->SetString(root, path, name, text);
}

bool RegReadDword(platform::HIVE root, const char16_t* path, const char16_t* name, uint32_t& out) {
    REGISTRY_STORE* store = GetRegistryStore();
    return store != nullptr && store->GetDword(root, path, name, &out);
}

bool RegReadByte(platform::HIVE root, const char16_t* path, const char16_t* name, uint8_t& out) {
    REGISTRY_STORE* store = GetRegistryStore();
    std::vector<uint8_t> data;
    // A binary value of any other length is not taken as a byte.
    if (store == nullptr || !store->GetBinary(root, path, name, &data) || data.size() != 1) return false;
    out = data[0];
    return true;
}

bool RegReadString(platform::HIVE root, const char16_t* path, const char16_t* name, char16_t* buffer,
                   uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) return false;
    // Done before the first check that can fail on the value, so those failures leave an empty,
    // terminated text.
    buffer[0] = 0;
    REGISTRY_STORE* store = GetRegistryStore();
    std::u16string text;
    if (store == nullptr || !store->GetString(root, path, name, &text)) return false;
    // The text and its terminator must fit: never write past the buffer.
    if (text.size() + 1 > capacity) return false;
    // copy writes no terminator, so it is added next. A capacity of 4 takes "abc" but not "abcd".
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return true;
}
