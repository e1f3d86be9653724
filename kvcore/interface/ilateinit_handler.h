// ILATEINIT_HANDLER: work registered during start-up that runs step by step
// as an idle task shortly after the application reached Running, so that
// the UI comes up first. Items are keyed; the smallest key runs first.
//
//     handler->Register(40, CSTRING::ConstructLiteral("poi_index"), NewCallback(this, &POI::LoadStep));
//
// An item returns true when it has finished and false to be called again;
// it must finish eventually. ForceFinish runs items to completion at once.
// Main thread only.
#pragma once

#include <cstdint>

#include "kvcore/interface/callback_object.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class CSTRING;

typedef CALLBACK_OBJECT<bool()> LATEINIT_ITEM;
typedef CALLBACK_OBJECT<void()> LATEINIT_DONE_CALLBACK;

class ILATEINIT_HANDLER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Takes the item over; an item registered under an existing key
    // replaces it. Registered after late init has finished, it starts a new
    // late-init round.
    virtual void Register(int32_t key, const CSTRING& name, LATEINIT_ITEM* item) = 0;
    // Runs every item named `name` ("all": every item) until it finishes.
    virtual void ForceFinish(const CSTRING& name) = 0;
    // Takes the callback over; it runs once, when late init next finishes.
    virtual void AddDoneCallback(LATEINIT_DONE_CALLBACK* callback) = 0;
};
