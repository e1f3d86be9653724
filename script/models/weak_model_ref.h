// WEAK_MODEL_REF: a reference to a model that neither owns nor counts it,
// and answers null once the model is destroyed. It learns of the
// destruction as every viewer does (OnModelDestroyed): all references to
// one model share one tracker, a viewer registered with that model for as
// long as some reference holds it.
//
// Main thread only, as the models are. A reference may outlive everything
// else (the script state's closing releases the ones in path objects after
// the host's bindings are gone): it needs nothing but the tracker.
#pragma once

class IMODEL;
class MODEL_TRACKER;

class WEAK_MODEL_REF {
public:
    WEAK_MODEL_REF() = default;
    explicit WEAK_MODEL_REF(IMODEL* model) { Reset(model); }
    WEAK_MODEL_REF(const WEAK_MODEL_REF& other);
    WEAK_MODEL_REF& operator=(const WEAK_MODEL_REF& other);
    ~WEAK_MODEL_REF();

    // Refers to the model from now on (null: to nothing).
    void Reset(IMODEL* model);
    // The model, or null when none was given or it has been destroyed.
    IMODEL* Get() const;

private:
    MODEL_TRACKER* tracker_ = nullptr;
};

// The number of models tracked right now (for the tests: every tracker is
// gone once its last reference is).
int CountTrackedModels();
