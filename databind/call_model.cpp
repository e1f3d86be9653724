/*
 * Keeps a command's enabled state in one word, validity_, and passes the call itself to the owned
 * functor. IsValid, SetValid and the "valid" member all work on the flag model that word points
 * to, and a zero word means enabled. The functors below report their signature and turn CALL_ARGS
 * into a plain function call on their target.
 */
#include "databind/call_model.h"

#include "basic/variant_array.h"
#include "databind/simple_bool_model.h"

#include <cstring>

namespace {
int32_t g_callModelTypeId = 0;
// The id is fixed at start-up, before any other thread exists.
const int32_t g_callModelTypeIdAtStart = CALL_MODEL::GetStaticTypeId();
}  // namespace

CALL_MODEL::CALL_MODEL(std::unique_ptr<CALL_FUNCTOR> functor) : validity_(0), functor_(std::move(functor)) {}

// SetValid(true) on a fresh model allocates nothing, so only a disabled start makes a flag model.
CALL_MODEL::CALL_MODEL(std::unique_ptr<CALL_FUNCTOR> functor, bool enabled) : validity_(0), functor_(std::move(functor)) {
    SetValid(enabled);
}

// Model addresses are aligned, which leaves the low bits free: 0x1000 is stored as 0x1001, and
// FlagModel masks it back to 0x1000.
CALL_MODEL::CALL_MODEL(std::unique_ptr<CALL_FUNCTOR> functor, BOOL_MODEL* enableModel)
    : validity_(reinterpret_cast<uintptr_t>(enableModel) | FOREIGN), functor_(std::move(functor)) {}

CALL_MODEL::~CALL_MODEL() {
    functor_.reset();
    if ((validity_ & FOREIGN) == 0) delete FlagModel();
    validity_ = 0;
}

IMODEL* CALL_MODEL::GetMember(int32_t, const char* name, int32_t length) {
    // The length is tested first, so memcmp reads exactly five characters and the name needs no
    // terminator.
    if (length != 5 || std::memcmp(name, "valid", 5) != 0) return nullptr;
    // The new flag holds true because having no flag means enabled; asking for the member does not
    // change IsValid.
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
    // Without a flag the model is already enabled.
    if (valid) return;
    validity_ = reinterpret_cast<uintptr_t>(new SIMPLE_BOOL_MODEL(false)) | (validity_ & 3);
}

// The enabled state is not consulted here; a caller that honours it asks IsValid first.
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

void VOID_CALL_FUNCTOR::GetSignature(int16_t* argCount, int16_t* requiredCount) {
    *argCount = 0;
    *requiredCount = 0;
}

int32_t VOID_CALL_FUNCTOR::Invoke(CALL_ARGS&) {
    function_(target_);
    return 0;
}

int32_t VOID_CALL_FUNCTOR::GetArgType(int32_t) { return 0; }

const void* VOID_CALL_FUNCTOR::GetArgDefault(int32_t) { return nullptr; }

void INT_CALL_FUNCTOR::GetSignature(int16_t* argCount, int16_t* requiredCount) {
    *argCount = 1;
    *requiredCount = 1;
}

int32_t INT_CALL_FUNCTOR::Invoke(CALL_ARGS& args) {
    int32_t value = 0;
    // The preset 0 is what the function receives when the argument is missing.
    args.GetInt(0, value);
    return function_(target_, value);
}

int32_t INT_CALL_FUNCTOR::GetArgType(int32_t index) { return index == 0 ? CALL_ARG_TYPE_INT : 0; }

const void* INT_CALL_FUNCTOR::GetArgDefault(int32_t) { return nullptr; }

void DEFAULTED_INT_CALL_FUNCTOR::GetSignature(int16_t* argCount, int16_t* requiredCount) {
    *argCount = 1;
    *requiredCount = 0;
}

int32_t DEFAULTED_INT_CALL_FUNCTOR::Invoke(CALL_ARGS& args) {
    // With a default of 5, a call without arguments passes 5 and a call with 9 passes 9.
    int32_t value = default_;
    args.GetInt(0, value);
    return function_(target_, value);
}

int32_t DEFAULTED_INT_CALL_FUNCTOR::GetArgType(int32_t index) { return index == 0 ? CALL_ARG_TYPE_INT : 0; }

// The pointer leads into the functor, so it is good only while the functor lives.
const void* DEFAULTED_INT_CALL_FUNCTOR::GetArgDefault(int32_t index) { return index == 0 ? &default_ : nullptr; }
