// CALL_MODEL: the model of kind 1, a command that the UI and the scripts
// find by path and invoke with typed arguments. The command itself is a
// CALL_FUNCTOR that the model owns.
//
// The enabled state is the model's validity, kept in a flag model: none
// (enabled), an owned SIMPLE_BOOL_MODEL, or a BOOL model of somebody else
// (bit 0 of the word set) that the call model follows and never destroys.
#pragma once

#include "basic/imodel.h"
#include "basic/some_model.h"

#include <cstdint>
#include <memory>

struct CALL_ARGS;

class CALL_FUNCTOR {
public:
    virtual ~CALL_FUNCTOR() = default;
    // Writes the argument count and the required argument count.
    virtual void GetSignature(int16_t* argCount, int16_t* requiredCount) = 0;
    virtual int32_t Invoke(CALL_ARGS& args) = 0;
    // The description code of argument `index` (0x0101 an int); 0 beyond
    // the last argument.
    virtual int32_t GetArgType(int32_t index) = 0;
    // The default value of argument `index`, or null.
    virtual const void* GetArgDefault(int32_t index) = 0;
};

// The description code of an int argument.
constexpr int32_t CALL_ARG_TYPE_INT = 0x0101;

// The target function of the int functors: called with the target and the
// int argument; its result is the result of the call.
typedef int32_t (*INT_CALL_FUNCTION)(void* target, int32_t value);

// The target function of the functor without arguments.
typedef void (*VOID_CALL_FUNCTION)(void* target);

// No arguments ({0, 0}): calls the function with the target; the call's
// result is 0. The target is not owned.
class VOID_CALL_FUNCTOR : public CALL_FUNCTOR {
public:
    VOID_CALL_FUNCTOR(void* target, VOID_CALL_FUNCTION function) : target_(target), function_(function) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override;
    int32_t Invoke(CALL_ARGS& args) override;
    int32_t GetArgType(int32_t index) override;
    const void* GetArgDefault(int32_t index) override;

private:
    void* target_;
    VOID_CALL_FUNCTION function_;
};

// One required int argument ({1, 1}); a missing argument passes 0. The
// target is not owned.
class INT_CALL_FUNCTOR : public CALL_FUNCTOR {
public:
    INT_CALL_FUNCTOR(void* target, INT_CALL_FUNCTION function) : target_(target), function_(function) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override;
    int32_t Invoke(CALL_ARGS& args) override;
    int32_t GetArgType(int32_t index) override;
    const void* GetArgDefault(int32_t index) override;

private:
    void* target_;
    INT_CALL_FUNCTION function_;
};

// One optional int argument ({1, 0}); a missing argument passes the stored
// default. The target is not owned.
class DEFAULTED_INT_CALL_FUNCTOR : public CALL_FUNCTOR {
public:
    DEFAULTED_INT_CALL_FUNCTOR(void* target, INT_CALL_FUNCTION function, int32_t defaultValue)
        : target_(target), function_(function), default_(defaultValue) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override;
    int32_t Invoke(CALL_ARGS& args) override;
    int32_t GetArgType(int32_t index) override;
    // Argument 0: the address of the stored default int.
    const void* GetArgDefault(int32_t index) override;

private:
    void* target_;
    INT_CALL_FUNCTION function_;
    int32_t default_;
};

class CALL_MODEL : public IMODEL {
public:
    using BOOL_MODEL = SOME_MODEL<bool, MODEL_KIND_BOOL>;

    // Construct: takes the functor over; enabled, no flag model.
    explicit CALL_MODEL(std::unique_ptr<CALL_FUNCTOR> functor);
    // ConstructEnabled: as above, then SetValid(enabled).
    CALL_MODEL(std::unique_ptr<CALL_FUNCTOR> functor, bool enabled);
    // ConstructWithEnableModel: follows `enableModel`'s value; never
    // destroys it.
    CALL_MODEL(std::unique_ptr<CALL_FUNCTOR> functor, BOOL_MODEL* enableModel);
    // The functor first, then an owned flag model.
    ~CALL_MODEL() override;

    // "valid" (exactly 5 characters, any kind): the flag model, an owned
    // one holding true made on first request.
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    int32_t GetKind() const override { return MODEL_KIND_CALL; }
    bool IsValid() override;
    // Sets the flag model when there is one (a foreign one too); else only
    // false makes an owned one holding false. The call model's own viewers
    // are not told.
    void SetValid(bool valid) override;
    int32_t GetTypeId() override { return GetStaticTypeId(); }

    // Forwarded to the functor (the counts come from its signature).
    virtual int32_t Invoke(CALL_ARGS& args);
    virtual int32_t GetArgCount();
    virtual int32_t GetRequiredArgCount();
    virtual int32_t GetArgType(int32_t index);
    virtual const void* GetArgDefault(int32_t index);

    static int32_t GetStaticTypeId();

private:
    static constexpr uintptr_t FOREIGN = 1;
    BOOL_MODEL* FlagModel() const { return reinterpret_cast<BOOL_MODEL*>(validity_ & ~uintptr_t(3)); }

    uintptr_t validity_;
    std::unique_ptr<CALL_FUNCTOR> functor_;
};
