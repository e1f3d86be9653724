// The process-wide registry store and the one-value registry functions.
//
// The program opens the store in its writable folder at start (tests open
// it in a temporary folder); until then every registry read and write
// fails. Opening also makes sure that the standard key
// HKEY_LOCAL_MACHINE\SOFTWARE exists, as it always does on the device.
//
// The functions take a hive as the root and a key path below it (names
// joined by '\'); names and texts are wide. They never report errors:
// every failure is a false result.
#pragma once

#include "platform/registry_store.h"

#include <cstdint>
#include <string>

// Replaces the process-wide store by one loaded from folder. Open and close
// only while no other thread uses the registry.
platform::REGISTRY_LOAD OpenRegistryStore(const std::string& folder);
void CloseRegistryStore();
// The process-wide store, or null while none is open.
platform::REGISTRY_STORE* GetRegistryStore();

// Create or open the key, then set the value; false when the key cannot be
// created or the value not set.
bool RegWriteBinary(platform::HIVE root, const char16_t* path, const char16_t* name, const void* data,
                    uint32_t size);
bool RegWriteByte(platform::HIVE root, const char16_t* path, const char16_t* name, uint8_t value);
bool RegWriteDword(platform::HIVE root, const char16_t* path, const char16_t* name, uint32_t value);
// REG_SZ of the text with its terminator.
bool RegWriteString(platform::HIVE root, const char16_t* path, const char16_t* name, const char16_t* text);

// Reads of an existing value of the right type (a one-byte binary value for
// RegReadByte); out is untouched on failure.
bool RegReadDword(platform::HIVE root, const char16_t* path, const char16_t* name, uint32_t& out);
bool RegReadByte(platform::HIVE root, const char16_t* path, const char16_t* name, uint8_t& out);
// Empties the buffer of capacity characters, then copies the text into it
// when the text and its terminator fit; a longer value fails and leaves the
// buffer empty.
bool RegReadString(platform::HIVE root, const char16_t* path, const char16_t* name, char16_t* buffer,
                   uint32_t capacity);
