// EVENT_SERVER: the implementation "EVENT_SERVER" of IEVENT_SERVER. An
// ordered map from event key to event object; it owns every event object
// in the map. The repository's factory makes the global one; CreateInstance
// makes private ones.
#pragma once

#include <map>

#include "basic/kvstring.h"
#include "kvcore/interface/ievent_server.h"

class EVENT_SERVER : public IEVENT_SERVER {
public:
    EVENT_SERVER();
    // Destroys every event object in key order (a typed one destroys the
    // placeholder it replaced) and clears the global pointer when it points
    // here. Connections still linked go with their event objects: their
    // holders must not be reset afterwards, only forgotten.
    ~EVENT_SERVER() override;

    EVENT_BASE* Find(const CSTRING& key) override;
    EVENT_BASE*& GetEntry(const CSTRING& key) override;
    CALLBACK_HOLDER* Connect(CALLBACK_HOLDER* holder, const CSTRING& className, CALLBACK_OBJECT<void()>* callback,
                             CONNECTION_LIST* list, int32_t priority) override;
    IEVENT_SERVER* CreateInstance() override;
    EVENT_BASE* GetEventByClassName(const CSTRING& className) override;

    // How many keys the map holds (empty entries included).
    size_t GetEntryCount() const { return events_.size(); }

    // Makes `server` the global event server (null clears it).
    static void SetGlobal(EVENT_SERVER* server);

private:
    // Byte-wise, unsigned, case-sensitive; a text before any longer text
    // it begins.
    struct KEY_LESS {
        bool operator()(const CSTRING& a, const CSTRING& b) const;
    };

    void CheckThread() const;

    std::map<CSTRING, EVENT_BASE*, KEY_LESS> events_;
    uint32_t ownerThread_;
};

// The start-up hook of registry 0 (order 2): looks the event server up in
// `repository` (a REPOSITORY; null: the process-wide one) and gives it back
// at once, so that it exists before later start-up steps.
void AcquireEventServerEarly(void* repository);
