// The list viewer bases. LIST_VIEWER watches an ILIST_MODEL; MODELLIST_VIEWER
// watches an IMODELLIST_MODEL and its current index too: an owned inner
// viewer on the list's "index" member forwards to the outer Update, so the
// viewer hears both of the list's notifications and of a new current row.
// LIST_CALLBACK_VIEWER is the concrete one the filtered lists use: its
// Update runs a callback while its enable byte is 1.
//
//     LIST_CALLBACK_VIEWER watcher(NewCallback(this, &OWNER::OnListChanged));
//     watcher.BindAndAttach(list);   // updates at once, like every viewer
#pragma once

#include "databind/ilist_model.h"
#include "databind/viewer_for.h"
#include "kvcore/interface/callback_object.h"

#include <cstdint>
#include <memory>

extern template class VIEWER_FOR<ILIST_MODEL>;

// A model that is no list binds as null; the type name is
// "VIEWER_FOR<ILIST_MODEL,VIEWER>".
using LIST_VIEWER = VIEWER_FOR<ILIST_MODEL>;

class MODELLIST_VIEWER : public LIST_VIEWER {
public:
    MODELLIST_VIEWER();
    // Destroys the inner viewer, then detaches.
    ~MODELLIST_VIEWER() override;

    // As LIST_VIEWER's, then the inner viewer follows the new list's INT
    // member "index" (none for null).
    void SetModel(IMODEL* model) override;
    // The list, then the inner viewer.
    void Attach() override;
    // The inner viewer, then the list.
    void Detach() override;

    // "VIEWER_FOR<IMODELLIST_MODEL,VIEWER>".
    const TYPE_NAME& GetTypeName() const override { return GetStaticTypeName(); }
    // Only this name: the bases are not asked.
    bool IsA(const TYPE_NAME& name) const override;
    static const TYPE_NAME& GetStaticTypeName();

    // The model the inner viewer watches (the "index" member), or null.
    IMODEL* GetIndexModel() const;

private:
    class INDEX_VIEWER;
    std::unique_ptr<INDEX_VIEWER> index_;
};

class LIST_CALLBACK_VIEWER : public MODELLIST_VIEWER {
public:
    typedef CALLBACK_OBJECT<void()> CALLBACK;

    // Takes the update callback and, optionally, one run after the watched
    // list was destroyed (the viewer has dropped it by then).
    explicit LIST_CALLBACK_VIEWER(CALLBACK* update, CALLBACK* destroyed = nullptr);
    ~LIST_CALLBACK_VIEWER() override;

    // The callback when enabled.
    void Update() override;
    void OnModelDestroyed(IMODEL* model) override;

    bool IsEnabled() const { return enabled_ != 0; }
    void SetEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }

private:
    std::unique_ptr<CALLBACK> update_;
    std::unique_ptr<CALLBACK> destroyed_;
    uint8_t enabled_ = 1;
};
