// VIEWER: the observer side of data binding. A viewer is bound to a model
// and, while attached, stands in the model's viewer list and is told of
// every change through Update; it then reads the model's value itself.
//
// The model word holds the bound model's address with two flag bits:
// bit 0 is set while attached; bit 1 is kept by every operation here and
// set by none. A viewer owns neither its model nor its registration: it
// must be detached before it dies.
#pragma once

#include <cstdint>

class IMODEL;
struct TYPE_NAME;

class VIEWER {
public:
    // Unbound and not attached.
    VIEWER() : modelWord_(0) {}
    VIEWER(const VIEWER&) = delete;
    VIEWER& operator=(const VIEWER&) = delete;
    virtual ~VIEWER();

    virtual void SetModel(IMODEL* model) = 0;
    virtual IMODEL* GetModel() = 0;
    // The kind of model the viewer binds to.
    virtual int32_t GetModelKind() = 0;
    virtual void Update() = 0;
    // SetModel, then Attach.
    virtual void BindAndAttach(IMODEL* model);
    // Called by a dying model: SetModel(null).
    virtual void OnModelDestroyed(IMODEL* model);
    // Registers with the bound model and updates at once; nothing when
    // already attached or unbound.
    virtual void Attach();
    // Leaves the bound model's list when attached.
    virtual void Detach();
    // The bound model's IsValid, false when unbound.
    virtual bool IsModelValid();
    virtual const TYPE_NAME& GetTypeName() const;
    // True for this class's name or one of its bases'.
    virtual bool IsA(const TYPE_NAME& name) const;

    // "VIEWER".
    static const TYPE_NAME& GetStaticTypeName();

    bool IsAttached() const { return (modelWord_ & ATTACHED) != 0; }
    uintptr_t GetModelWord() const { return modelWord_; }

protected:
    static constexpr uintptr_t ATTACHED = 1;
    static constexpr uintptr_t FLAG_BITS = 3;

    IMODEL* ModelInWord() const { return reinterpret_cast<IMODEL*>(modelWord_ & ~FLAG_BITS); }
    // Stores the address and keeps both flag bits.
    void StoreModelInWord(IMODEL* model) {
        modelWord_ = reinterpret_cast<uintptr_t>(model) | (modelWord_ & FLAG_BITS);
    }
    void SetAttachedBit(bool on) { modelWord_ = on ? (modelWord_ | ATTACHED) : (modelWord_ & ~ATTACHED); }
    // Binds the model the typed viewer accepted (null when it did not):
    // leaves the old model first and registers with the new one when the
    // viewer was attached.
    void ReplaceBoundModel(IMODEL* accepted);
    // For the typed viewers' destructors: leaves the bound model and unbinds.
    void ReleaseBoundModel();

    uintptr_t modelWord_;
};
