// VALUE_OBJECT_MODEL: a value object seen as a generic (kind 0) model;
// VALUE_OBJECT_TYPED_MODEL: the typed views of the same variant.
//
// The generic model keeps the first typed view; each view keeps the next,
// so that all views of one value object form one chain that the generic
// model owns. Views exist for the bool, int, qword, double, narrow text,
// wide text, time span and coordinate kinds. Notifying the generic model
// notifies the views' viewers as well.
#pragma once

#include "basic/untyped_model.h"

class VALUE_OBJECT_TYPED_MODEL;

class VALUE_OBJECT_MODEL : public UNTYPED_MODEL {
public:
    // Over the value object's variant (which outlives the model).
    explicit VALUE_OBJECT_MODEL(VARIANT* value) : firstView_(nullptr), value_(value) {}
    // Deletes the views first.
    ~VALUE_OBJECT_MODEL() override;

    // Its own viewers, then the views' viewers.
    void NotifyViewers() override;
    // Kind 0: the model itself; a view kind: the view, made on first
    // request and kept; other kinds: null.
    IMODEL* AsKind(int32_t kind) override;
    bool HoldsValue() override { return true; }
    void GetValue(VARIANT& out) override;
    // Assigns the value (which notifies when it changed).
    void SetValue(const VARIANT& value) override;

    // A new view of the kind on this model, or null for a kind without one.
    VALUE_OBJECT_TYPED_MODEL* CreateTypedView(int32_t kind);

    VARIANT& GetVariant() const { return *value_; }
    VALUE_OBJECT_TYPED_MODEL* GetFirstView() const { return firstView_; }

private:
    VALUE_OBJECT_TYPED_MODEL* firstView_;
    VARIANT* value_;
};

// The chain part of a typed view; each view is also the model of its kind
// (SOME_MODEL of its value type).
class VALUE_OBJECT_TYPED_MODEL {
public:
    VALUE_OBJECT_TYPED_MODEL(const VALUE_OBJECT_TYPED_MODEL&) = delete;
    VALUE_OBJECT_TYPED_MODEL& operator=(const VALUE_OBJECT_TYPED_MODEL&) = delete;
    // Deletes the next view first.
    virtual ~VALUE_OBJECT_TYPED_MODEL();

    // The view as a model.
    virtual IMODEL* AsModel() = 0;
    // This view for its own kind, else the next view's answer (the next
    // view is made on first request and kept).
    IMODEL* FindView(int32_t kind);

    VALUE_OBJECT_MODEL* GetGeneric() const { return generic_; }
    VALUE_OBJECT_TYPED_MODEL* GetNext() const { return next_; }

protected:
    explicit VALUE_OBJECT_TYPED_MODEL(VALUE_OBJECT_MODEL* generic) : generic_(generic), next_(nullptr) {}
    // The next view's NotifyViewers, when there is one.
    void NotifyNext();
    void DeleteNext();
    VARIANT& Value() const { return generic_->GetVariant(); }

private:
    VALUE_OBJECT_MODEL* generic_;
    VALUE_OBJECT_TYPED_MODEL* next_;
};
