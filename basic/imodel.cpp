/*
 * Supplies the viewer list handling and change notification that models inherit, with null or
 * neutral answers for models that have no members. Type ids come from one counter, and path
 * lookups are passed to a single installed function.
 */
#include "basic/imodel.h"

#include "basic/viewer.h"

#include <cstddef>
#include <vector>

namespace {
MODEL_PATH_RESOLVER g_modelPathResolver = nullptr;
int32_t g_typeIdCounter = 0;
int32_t g_imodelTypeId = 0;
}  // namespace

void IMODEL::AddViewer(VIEWER* viewer, bool updateNow) {
    viewers_.Add(viewer);
    if (updateNow) viewer->Update();
}

void IMODEL::RemoveViewer(VIEWER* viewer) { viewers_.RemoveAll(viewer); }

IMODEL::~IMODEL() {
    VIEWER_LIST_WORD detached;
    // Callbacks that add or remove viewers now work on viewers_, so the count and positions of
    // this walk stay fixed.
    viewers_.MoveTo(detached);
    const int32_t count = detached.GetCount();
    for (int32_t i = 0; i < count; ++i) detached.GetAt(i)->OnModelDestroyed(this);
    detached.Free();
    // Viewers may have added themselves again meanwhile.
    viewers_.Free();
}

void IMODEL::NotifyViewers() {
    const int32_t count = viewers_.GetCount();
    if (count == 0) return;
    // Nothing is read after a lone viewer's Update, so no copy is needed.
    if (count == 1) {
        viewers_.GetAt(0)->Update();
        return;
    }
    std::vector<VIEWER*> snapshot(size_t(count), nullptr);
    for (int32_t i = 0; i < count; ++i) snapshot[size_t(i)] = viewers_.GetAt(i);
    for (VIEWER* viewer : snapshot) {
        // Skips viewers removed by an earlier callback; those added meanwhile wait for the next
        // notification.
        if (viewers_.Contains(viewer)) viewer->Update();
    }
}

IMODEL* IMODEL::GetMember(int32_t, const char*, int32_t) { return nullptr; }

bool IMODEL::IsValid() { return true; }

void IMODEL::SetValid(bool) {}

MEMBER_ENUMERATOR* IMODEL::CreateMemberEnumerator() { return nullptr; }

int32_t IMODEL::GetTypeId() { return GetStaticTypeId(); }

IMODEL* IMODEL::AsKind(int32_t) { return nullptr; }

int32_t IMODEL::GetStaticTypeId() { return AssignTypeId(g_imodelTypeId); }

int32_t IMODEL::AssignTypeId(int32_t& word) {
    // Counting starts at 1, which keeps 0 free to mean unassigned.
    if (word == 0) word = ++g_typeIdCounter;
    return word;
}

void SetModelPathResolver(MODEL_PATH_RESOLVER resolver) { g_modelPathResolver = resolver; }

IMODEL* ResolveModelPath(const char* path, int32_t kind, int32_t parsePrefixes) {
    return g_modelPathResolver != nullptr ? g_modelPathResolver(path, kind, parsePrefixes) : nullptr;
}
