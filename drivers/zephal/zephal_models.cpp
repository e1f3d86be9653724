// The models of the device library client: the node "zephal" in the group
// "other" with the command "call_func" and, when the library has a network
// manager, "show_network_manager" and "network_status".
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "drivers/zephal/zephal.h"
#include "kvcore/implementation/sysmodel_group_child.h"

namespace {

constexpr int32_t INT_ARGUMENT = 257;
constexpr int32_t WIDE_TEXT_ARGUMENT = 261;
constexpr int32_t INT_RESULT = 513;

// "call_func" (code, request): the result is 1 when the library accepted
// the request, 0 when it refused it, -1 without library.
class VENDOR_FUNCTION_CALL : public CALL_FUNCTOR {
public:
    explicit VENDOR_FUNCTION_CALL(ZEPHAL* client) : client_(client) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 3;
        *requiredCount = 2;
    }
    // CallVendorFunction writes through the cell on each of its paths, so argument 2 ends up as 1,
    // 0 or -1. The functor itself returns 0 whatever the library said; the outcome travels in that
    // argument alone.
    int32_t Invoke(CALL_ARGS& args) override {
        int32_t code = 0;
        WSTRING request;
        args.GetInt(0, code);
        args.GetWString(1, request);
        int32_t result = -1;
        int32_t* cell = &result;
        client_->CallVendorFunction(code, request, &cell);
        args.SetInt(2, result);
        return 0;
    }
    int32_t GetArgType(int32_t index) override {
        return index == 0 ? INT_ARGUMENT : index == 1 ? WIDE_TEXT_ARGUMENT : index == 2 ? INT_RESULT : 0;
    }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    ZEPHAL* client_;
};

// Adapts the method to the plain void* function the functor takes; the bool from
// ShowNetworkManager is dropped here, so a failure does not reach the command.
void ShowNetworkManagerCall(void* client) { static_cast<ZEPHAL*>(client)->ShowNetworkManager(); }

}  // namespace

// Must run before the other model methods and before OnNetworkStatus, which dereference what is
// created here.
void ZEPHAL::BuildModels() {
    node_ = std::make_unique<MODEL_NODE>();
    callFunction_ = std::make_unique<CALL_MODEL>(std::make_unique<VENDOR_FUNCTION_CALL>(this));
    showNetworkManager_ = std::make_unique<CALL_MODEL>(std::make_unique<VOID_CALL_FUNCTOR>(this, &ShowNetworkManagerCall));
    networkStatus_ = std::make_unique<INT_VALUE_MODEL>();
    networkStatus_->Set(0);
}

// The node gets raw pointers while the client keeps ownership. published_ remembers whether the
// group took the node, so that DropModels withdraws it only then.
void ZEPHAL::PublishModels() {
    published_ = PublishGroupChild("other", "zephal", node_.get());
    node_->SetChild(callFunction_.get(), "call_func");
}

void ZEPHAL::PublishNetworkModels() {
    node_->SetChild(showNetworkManager_.get(), "show_network_manager");
    node_->SetChild(networkStatus_.get(), "network_status");
}

// Children are detached while the client still owns them; clearing published_ keeps a second call
// from withdrawing the node twice.
void ZEPHAL::DropModels() {
    node_->RemoveChildModel(callFunction_.get());
    node_->RemoveChildModel(showNetworkManager_.get());
    node_->RemoveChildModel(networkStatus_.get());
    if (published_) WithdrawGroupChild("other", "zephal", node_.get());
    published_ = false;
}

void ZEPHAL::OnNetworkStatus(intptr_t status) {
    // The model is updated before the handler runs, so a handler that reads the model already
    // finds the new value, cut to 32 bits.
    networkStatus_->Set(static_cast<int32_t>(status));
    if (networkHandler_ != nullptr) networkHandler_(status);
}
