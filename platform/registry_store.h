// The registry store: a file-backed tree of keys with DWORD, string (UTF-16)
// and binary values under four hives, kept in one file of a writable folder.
// Key and value names compare without regard to letter case and keep the
// case they were created with. Every change is saved at once, atomically
// (temporary file in the same folder, flushed, renamed over the old one).
// A damaged file is kept aside, reported and logged; the store then starts
// empty. All operations may be called from any thread.
//
// File "registry.dat", all numbers little-endian:
//   8 bytes  magic "MBREGST1"
//   u32      format version (1)
//   u32      payload size in bytes
//   u32      CRC-32 (IEEE 802.3) of the payload
//   payload  the four hive keys in the order of HIVE, each a key body
// key body:  u32 value count, values; u32 sub-key count, sub-keys
// value:     u16 name length (UTF-16 units), name (UTF-16LE), u32 type,
//            u32 data size, data bytes (a DWORD is 4 bytes, a string its
//            UTF-16LE units with the terminating zero)
// sub-key:   u16 name length, name (UTF-16LE), key body
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum HIVE : uint32_t {
    HKEY_CLASSES_ROOT = 0,
    HKEY_CURRENT_USER = 1,
    HKEY_LOCAL_MACHINE = 2,
    HKEY_USERS = 3,
};

enum REG_TYPE : uint32_t {
    REG_SZ = 1,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

enum class REGISTRY_LOAD {
    LOADED,      // the saved store was read
    CREATED,     // there was no saved store: empty
    CORRUPT,     // the file was damaged: renamed to "registry.dat.corrupt" (or ".corrupt.N"), empty
    UNREADABLE,  // the file could not be read, or a damaged one not kept aside:
                 // empty, and changes are refused so that the file is not overwritten
};

class REGISTRY_STORE {
public:
    static constexpr const char* FILE_NAME = "registry.dat";
    static constexpr size_t MAX_KEY_NAME = 255;      // UTF-16 units per key name
    static constexpr size_t MAX_VALUE_NAME = 16383;  // UTF-16 units per value name
    static constexpr size_t MAX_DEPTH = 512;         // keys below a hive

    REGISTRY_STORE();
    ~REGISTRY_STORE();
    REGISTRY_STORE(const REGISTRY_STORE&) = delete;
    REGISTRY_STORE& operator=(const REGISTRY_STORE&) = delete;

    // Loads the store kept in `folder` (which must exist to save). Every
    // other operation fails until Open has been called.
    REGISTRY_LOAD Open(const std::string& folder);

    // Key paths are names joined by '\' below a hive; the empty path is the
    // hive itself. Change operations answer false when the store refuses
    // changes or the save fails; a change whose save failed stays in memory
    // and is written with the next successful save.

    // Creates the key and any missing key on its path; true also when it
    // already exists.
    bool CreateKey(HIVE hive, const char16_t* path);
    bool KeyExists(HIVE hive, const char16_t* path) const;
    // Deletes a key with its values and all keys below it (not a hive).
    bool DeleteKey(HIVE hive, const char16_t* path);

    // The key must exist. The data must suit the type: 4 bytes for REG_DWORD,
    // an even size for REG_SZ.
    bool SetValue(HIVE hive, const char16_t* path, const char16_t* name, REG_TYPE type, const void* data,
                  uint32_t size);
    bool GetValue(HIVE hive, const char16_t* path, const char16_t* name, REG_TYPE* type,
                  std::vector<uint8_t>* data) const;
    bool DeleteValue(HIVE hive, const char16_t* path, const char16_t* name);

    bool SetDword(HIVE hive, const char16_t* path, const char16_t* name, uint32_t value);
    bool SetString(HIVE hive, const char16_t* path, const char16_t* name, const char16_t* text);
    bool SetBinary(HIVE hive, const char16_t* path, const char16_t* name, const void* data, uint32_t size);
    // The typed getters fail when the value has another type.
    bool GetDword(HIVE hive, const char16_t* path, const char16_t* name, uint32_t* value) const;
    // The text up to its first zero unit.
    bool GetString(HIVE hive, const char16_t* path, const char16_t* name, std::u16string* text) const;
    bool GetBinary(HIVE hive, const char16_t* path, const char16_t* name, std::vector<uint8_t>* data) const;

    // Names in the case they were created with, ordered without regard to
    // case. False when the key does not exist.
    bool GetSubKeyNames(HIVE hive, const char16_t* path, std::vector<std::u16string>* names) const;
    bool GetValueNames(HIVE hive, const char16_t* path, std::vector<std::u16string>* names) const;

private:
    struct DATA;
    std::unique_ptr<DATA> data_;
};

}  // namespace platform
