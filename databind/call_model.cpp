#include "databind/call_model.h"

#include "databind/simple_bool_model.h"

#include <cstring>

namespace {
int32_t g_callModelTypeId = 0;
// The id is fixed at start-up, before any other thread exists.
const int32_t g_callModelTypeIdAtStart = CALL_MODEL::GetStaticTypeId();
}  // namespace

CALL_MODEL::CALL_MODEL(CALL_FUNCTOR* functor) : validity_(0), functor_(functor) {}

CALL_MODEL::CALL_MODEL(CALL_FUNCTOR* functor, bool enabled) : validity_(0), functor_(functor) { SetValid(enabled); }

CALL_MODEL::CALL_MODEL(CALL_FUNCTOR* functor, BOOL_MODEL* enableModel)
    : validity_(reinterpret_cast<uintptr_t>(enableModel) | FOREIGN), functor_(functor) {}

CALL_MODEL::~CALL_MODEL() {
    delete functor_;
    functor_ = nullptr;
    if ((validity_ & FOREIGN) == 0) delete FlagModel();
    validity_ = 0;
}

IMODEL* CALL_MODEL::GetMember(int32_t, const char* name, int32_t length) {
    if (length != 5 || std::memcmp(name, "valid", 5) != 0) return nullptr;
    if (FlagModel() == nullptr) validity_ = reinterpret_cast<uintptr_t>(new SIMPLE_BOOL_MODEL(true));
    return FlagModel();
}

bool CALL_MODEL::IsValid() {
    BOOL_MODEL* flag = FlagModel();
    return flag == nullptr || flag->Get();
}

void CALL_MODEL::SetValid(bool valid) {
    BOOL_MODEL* flag = FlagModel();
    if (flag != nullptr) {
        flag->Set(valid);
        return;
    }
    if (valid) return;
    validity_ = reinterpret_cast<uintptr_t>(new SIMPLE_BOOL_MODEL(false)) | (validity_ & 3);
}

int32_t CALL_MODEL::Invoke(CALL_ARGS& args) { return functor_->Invoke(args); }

int32_t CALL_MODEL::GetArgCount() {
    int16_t count = 0;
    int16_t required = 0;
    functor_->GetSignature(&count, &required);
    return count;
}

int32_t CALL_MODEL::GetRequiredArgCount() {
    int16_t count = 0;
    int16_t required = 0;
    functor_->GetSignature(&count, &required);
    return required;
}

int32_t CALL_MODEL::GetArgType(int32_t index) { return functor_->GetArgType(index); }

const void* CALL_MODEL::GetArgDefault(int32_t index) { return functor_->GetArgDefault(index); }

int32_t CALL_MODEL::GetStaticTypeId() { return AssignTypeId(g_callModelTypeId); }
