// DYNAMIC_MODEL_NODE: the models an element group's template reaches
// through "*": a main model and named models, all borrowed. A path whose
// first part names one of the named models goes to that model (the rest of
// the path asked of it); any other path goes to the main model. Its value
// is the main model's.
//
// CATCH_ALL_MODEL_SCOPE puts a model in the system model's "*" member for
// its own lifetime and puts the previous one back when it ends. Scopes
// nest last in first out. SCOPED_DYNAMIC_MODEL_NODE is a node that is "*"
// for exactly its own lifetime, the previous "*" back before it dies.
// Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "basic/untyped_model.h"

#include <cstdint>
#include <vector>

class DYNAMIC_MODEL_NODE : public UNTYPED_MODEL {
public:
    DYNAMIC_MODEL_NODE() = default;
    ~DYNAMIC_MODEL_NODE() override;

    void SetMainModel(IMODEL* model) { main_ = model; }
    IMODEL* GetMainModel() const { return main_; }
    // Adds or replaces the named model; a null model removes the name.
    void SetNamedModel(const CSTRING& name, IMODEL* model);
    IMODEL* FindNamedModel(const char* name, int32_t length) const;
    int32_t GetNamedCount() const { return int32_t(named_.size()); }
    // Takes over the other node's main and named models.
    void CopyFrom(const DYNAMIC_MODEL_NODE& other);
    void Clear();

    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    // The main model's value; nil without one.
    bool HoldsValue() override { return main_ != nullptr; }
    void GetValue(VARIANT& out) override;
    void SetValue(const VARIANT& value) override;

private:
    struct NAMED {
        CSTRING name;
        IMODEL* model;
    };
    // The position of the name, or where it would be inserted.
    size_t LowerBound(const char* name, int32_t length, bool* found) const;

    IMODEL* main_ = nullptr;
    std::vector<NAMED> named_;   // sorted by name, byte order
};

class CATCH_ALL_MODEL_SCOPE {
public:
    // Installs the model (may be null) as "*"; nothing without a system
    // model.
    explicit CATCH_ALL_MODEL_SCOPE(IMODEL* model);
    // Puts the previous "*" back.
    ~CATCH_ALL_MODEL_SCOPE();
    CATCH_ALL_MODEL_SCOPE(const CATCH_ALL_MODEL_SCOPE&) = delete;
    CATCH_ALL_MODEL_SCOPE& operator=(const CATCH_ALL_MODEL_SCOPE&) = delete;

private:
    IMODEL* previous_;
    bool installed_;
};

class SCOPED_DYNAMIC_MODEL_NODE : public DYNAMIC_MODEL_NODE {
public:
    SCOPED_DYNAMIC_MODEL_NODE() : scope_(this) {}

private:
    // A member: it ends before the node's own destruction begins.
    CATCH_ALL_MODEL_SCOPE scope_;
};
