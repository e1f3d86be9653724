#include "script/models/weak_model_ref.h"

#include "basic/imodel.h"
#include "basic/viewer.h"

#include <cstdint>
#include <unordered_map>

// The viewer that stands for every reference to one model.
class MODEL_TRACKER : public VIEWER {
public:
    explicit MODEL_TRACKER(IMODEL* model) {
        StoreModelInWord(model);
        Attach();
    }
    ~MODEL_TRACKER() override { Detach(); }

    void SetModel(IMODEL* model) override { StoreModelInWord(model); }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return ModelInWord() != nullptr ? ModelInWord()->GetKind() : 0; }
    void Update() override {}
    // The model is gone: no longer listed, and every reference answers null.
    void OnModelDestroyed(IMODEL* model) override;

    void AddReference() { ++references_; }
    // Deletes the tracker with its last reference.
    void Release();

private:
    int32_t references_ = 0;
};

namespace {

// The tracker of each living model that some reference holds.
std::unordered_map<IMODEL*, MODEL_TRACKER*>& Trackers() {
    static std::unordered_map<IMODEL*, MODEL_TRACKER*> trackers;
    return trackers;
}

MODEL_TRACKER* TrackerOf(IMODEL* model) {
    if (model == nullptr) return nullptr;
    MODEL_TRACKER*& tracker = Trackers()[model];
    if (tracker == nullptr) tracker = new MODEL_TRACKER(model);
    tracker->AddReference();
    return tracker;
}

}  // namespace

void MODEL_TRACKER::OnModelDestroyed(IMODEL* model) {
    IMODEL* tracked = ModelInWord();
    // A proxy may forward its viewers to another model; whichever model
    // tells of its end, the tracked one is no longer safe to use.
    (void)model;
    if (tracked != nullptr) Trackers().erase(tracked);
    SetAttachedBit(false);
    StoreModelInWord(nullptr);
}

void MODEL_TRACKER::Release() {
    if (--references_ > 0) return;
    IMODEL* tracked = ModelInWord();
    if (tracked != nullptr) Trackers().erase(tracked);
    delete this;
}

WEAK_MODEL_REF::WEAK_MODEL_REF(const WEAK_MODEL_REF& other) : tracker_(other.tracker_) {
    if (tracker_ != nullptr) tracker_->AddReference();
}

WEAK_MODEL_REF& WEAK_MODEL_REF::operator=(const WEAK_MODEL_REF& other) {
    if (other.tracker_ != nullptr) other.tracker_->AddReference();
    if (tracker_ != nullptr) tracker_->Release();
    tracker_ = other.tracker_;
    return *this;
}

WEAK_MODEL_REF::~WEAK_MODEL_REF() {
    if (tracker_ != nullptr) tracker_->Release();
}

void WEAK_MODEL_REF::Reset(IMODEL* model) {
    MODEL_TRACKER* next = TrackerOf(model);
    if (tracker_ != nullptr) tracker_->Release();
    tracker_ = next;
}

IMODEL* WEAK_MODEL_REF::Get() const { return tracker_ != nullptr ? tracker_->GetModel() : nullptr; }

int CountTrackedModels() { return static_cast<int>(Trackers().size()); }
