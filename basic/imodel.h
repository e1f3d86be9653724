// IMODEL: the observable value or container that viewers, scripts and the
// UI bind to. Every model has a kind, may have named members and keeps the
// list of viewers that are told synchronously when it changes.
//
// Main thread only: models, viewers and hooks take no locks.
#pragma once

#include "basic/slots.h"
#include "basic/viewer_list.h"

#include <cstdint>

class VIEWER;
class MEMBER_ENUMERATOR;

// The kind a model answers; the path prefix in parentheses. A kind of 0 in
// a request means any kind.
enum MODEL_KIND : int32_t {
    MODEL_KIND_GENERIC = 0,     // untyped
    MODEL_KIND_CALL = 1,        // a command ("call")
    MODEL_KIND_BOOL = 2,        // ("bool")
    MODEL_KIND_INT = 3,         // signed 32-bit ("int")
    MODEL_KIND_QWORD = 4,       // unsigned 64-bit ("qword")
    MODEL_KIND_DOUBLE = 5,      // ("double")
    MODEL_KIND_CSTRING = 6,     // narrow text ("str")
    MODEL_KIND_WSTRING = 7,     // wide text ("wstr")
    MODEL_KIND_DATE = 8,        // ("date")
    MODEL_KIND_DATETIME = 9,    // date and time
    MODEL_KIND_TIME = 10,       // time of day ("time")
    MODEL_KIND_TIMESPAN = 11,   // ("timespan")
    MODEL_KIND_GCOOR = 12,      // geographic coordinate ("gcoor")
    MODEL_KIND_LIST = 13,
    MODEL_KIND_NODE = 14,       // node of named members
};

class IMODEL {
public:
    IMODEL() = default;
    IMODEL(const IMODEL&) = delete;
    IMODEL& operator=(const IMODEL&) = delete;

    // Appends the viewer (duplicates allowed); with updateNow its Update
    // runs before this returns.
    virtual void AddViewer(VIEWER* viewer, bool updateNow);
    // Removes every entry of the viewer; an absent viewer is ignored.
    virtual void RemoveViewer(VIEWER* viewer);
    // Tells every viewer that the model is gone (OnModelDestroyed, in list
    // order); they unbind themselves.
    virtual ~IMODEL();
    // Calls Update of every viewer, in list order. With several viewers a
    // copy of the list is walked and each one is called only while it is
    // still in the live list.
    virtual void NotifyViewers();
    // The member of that name (length characters, not terminated) and
    // requested kind, or null.
    virtual IMODEL* GetMember(int32_t kind, const char* name, int32_t length);
    virtual int32_t GetKind() const = 0;
    virtual bool IsValid();
    virtual void SetValid(bool valid);
    // A new enumerator owned by the caller, or null without members.
    virtual MEMBER_ENUMERATOR* CreateMemberEnumerator();
    // The class's type id; the base answers IMODEL's own.
    virtual int32_t GetTypeId();
    // A model of the requested kind that stands for this one, or null.
    // Typed models answer themselves; the base answers null.
    virtual IMODEL* AsKind(int32_t kind);

    const VIEWER_LIST_WORD& GetViewerList() const { return viewers_; }

    static int32_t GetStaticTypeId();
    // Type ids: 0 until first asked, then the next number of one
    // process-wide counter. The static initialisers assign them before any
    // other thread runs, so the counter takes no lock.
    static int32_t AssignTypeId(int32_t& word);

private:
    VIEWER_LIST_WORD viewers_;
};

// The installed resolver's answer, or null.
IMODEL* ResolveModelPath(const char* path, int32_t kind, int32_t parsePrefixes);
