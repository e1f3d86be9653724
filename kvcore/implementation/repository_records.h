// The records the repository keeps: one per module, one per declared
// implementation, one per interface.
#pragma once

#include <cstdint>
#include <map>
#include <thread>

#include "basic/kvstring.h"

class IMPL_FACTORY;
class SERVICE_OBJECT;
struct INTERFACE_NAME;

// A library that brings implementations; the executable has one too,
// {null, "NA", "Executable"}.
struct MODULE_RECORD {
    void* library;          // null while not loaded
    WSTRING fileName;
    WSTRING configuration;
};

// One declared implementation of one interface.
struct IMPL_RECORD {
    MODULE_RECORD* module;
    CSTRING name;               // implementation name
    const char* interfaceName;  // the holder's text
    IMPL_FACTORY* factory;      // null until known
    SERVICE_OBJECT* instance;   // null until created
    int32_t refCount;
    int32_t generation;         // restart generation of the last availability answer, -1 never asked
    uint8_t available;
    uint8_t releaseUnreferenced;
    uint8_t creating;
    int32_t shutdownOrder;      // -1: none
    std::thread::id creator;    // the thread running the creation while `creating`
};

// One interface: its implementations by preference class, ascending, and
// within a class in insertion order.
struct INTERFACE_DESCRIPTOR {
    const INTERFACE_NAME* holder;  // the holder that made it; null when made from a name text
    CSTRING name;                  // the interface name text
    std::multimap<int32_t, IMPL_RECORD*> records;
};
