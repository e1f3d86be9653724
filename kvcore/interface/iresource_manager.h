// IRESOURCE_MANAGER: resources named "protocol://rest", opened through the
// providers registered for their protocol; named handler objects; and the
// description texts the UI asks for by id.
//
// Providers register themselves for their protocols while they live; one
// protocol may have several, asked in the order they registered. Handlers
// belong to the manager once stored. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class FILE_STREAM;

class IRESOURCE_PROVIDER {
public:
    virtual ~IRESOURCE_PROVIDER() = default;
    // Appends the protocols it serves ("file").
    virtual void GetProtocols(std::vector<CSTRING>& protocols) = 0;
    // A stream over the resource of the whole identifier, or null.
    virtual FILE_STREAM* Open(const CSTRING& identifier) = 0;
    // Takes back a stream its Open made.
    virtual void Close(FILE_STREAM* stream) = 0;
    virtual bool Exists(const CSTRING& identifier) = 0;
    virtual void SetBasePath(const WSTRING& path) = 0;
};

class IRESOURCE_HANDLER {
public:
    virtual ~IRESOURCE_HANDLER() = default;
    // The handler's work for the name it is stored under.
    virtual int32_t Call(const CSTRING& name, intptr_t argument) = 0;
    virtual void Notify(intptr_t a, intptr_t b) = 0;
};

class IRESOURCE_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Enters the provider (not owned) under each of its protocols.
    virtual void RegisterProvider(IRESOURCE_PROVIDER* provider) = 0;
    // Removes every entry of the provider.
    virtual void UnregisterProvider(IRESOURCE_PROVIDER* provider) = 0;
    // Takes the handler over; one stored under the name before is destroyed.
    virtual void RegisterHandler(const CSTRING& name, IRESOURCE_HANDLER* handler) = 0;
    // Destroys the handler of the name; an unknown name does nothing.
    virtual void RemoveHandler(const CSTRING& name) = 0;
    // A stream over the resource (the caller owns it; destroying it hands
    // the inner stream back to its provider), or null.
    virtual FILE_STREAM* Resolve(const CSTRING& identifier) = 0;
    virtual bool Exists(const CSTRING& identifier) = 0;
    // The handler's answer; 0 for an unknown name.
    virtual int32_t CallHandler(const CSTRING& name, intptr_t argument) = 0;
    // Hands the path to every provider entry.
    virtual void SetBasePath(const WSTRING& path) = 0;
    // Passes (a, b) to every handler, in name order.
    virtual void NotifyHandlers(intptr_t a, intptr_t b) = 0;
    // The text of the description id; empty when it has none.
    virtual void GetDescription(const WSTRING& id, WSTRING& text) = 0;
};
