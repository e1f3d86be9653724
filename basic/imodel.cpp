#include "basic/imodel.h"

#include "basic/variant.h"

namespace {
MODEL_PATH_RESOLVER g_modelPathResolver = nullptr;
}  // namespace

void IMODEL::GetValue(VARIANT& out) { out = VARIANT(); }

void SetModelPathResolver(MODEL_PATH_RESOLVER resolver) { g_modelPathResolver = resolver; }

IMODEL* ResolveModelPath(const char* path, int32_t kind, int32_t parsePrefixes) {
    return g_modelPathResolver != nullptr ? g_modelPathResolver(path, kind, parsePrefixes) : nullptr;
}
