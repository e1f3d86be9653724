// FALLBACK_NODE: an untyped model (kind 0) that offers its own named
// members in front of a fallback model. A path whose head is not one of its
// names goes, whole and unsplit, to the fallback. Members are not owned:
// destroying the node releases the names only.
//
// Main thread only; no locks.
#pragma once

#include "basic/imodel.h"
#include "basic/kvstring.h"

#include <cstdint>
#include <vector>

class FALLBACK_NODE : public IMODEL {
public:
    struct ENTRY {
        CSTRING name;
        IMODEL* model;
    };

    // The fallback is not owned; null answers nothing.
    explicit FALLBACK_NODE(IMODEL* fallback = nullptr) : fallback_(fallback) {}

    // A known head recurses on the tail, or at the last segment answers the
    // member when kind is 0, equals its kind, or its kind is 0. An unknown
    // head asks the fallback with the whole path and the same kind.
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    int32_t GetKind() const override { return MODEL_KIND_GENERIC; }

    // Stores the model under the name (inserted in order); null removes
    // the name.
    void SetMember(const char* name, IMODEL* model);

    IMODEL* GetFallback() const { return fallback_; }
    void SetFallback(IMODEL* fallback) { fallback_ = fallback; }
    const std::vector<ENTRY>& GetEntries() const { return entries_; }

private:
    std::vector<ENTRY> entries_;
    IMODEL* fallback_;
};
