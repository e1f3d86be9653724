/*
 * Describes each call shape in one table entry and runs calls from it. The signature, the argument
 * types and the reading loop in Invoke draw on the same entry, so what a caller is told and what
 * is read stay in step. Writing back is separate: Invoke picks the out-arguments by shape, so a
 * new shape with an out-argument needs a line there as well.
 */
#include "ui/lists/userlists/userlist_call_adapter.h"

#include "basic/variant_array.h"

namespace {

constexpr int32_t IN_INT = USERLIST_ARG_IN | USERLIST_ARG_INT;
constexpr int32_t IN_TEXT = USERLIST_ARG_IN | USERLIST_ARG_TEXT;
constexpr int32_t IN_WIDE_TEXT = USERLIST_ARG_IN | USERLIST_ARG_WIDE_TEXT;
constexpr int32_t OUT_BOOL = USERLIST_ARG_OUT | USERLIST_ARG_BOOL;
constexpr int32_t IN_OUT_TEXT = USERLIST_ARG_OUT | USERLIST_ARG_TEXT;

// Two slots match the two integers and two texts of USERLIST_CALL_VALUES; a shape with more
// arguments needs all of these enlarged.
struct SHAPE_INFO {
    int16_t maxArgs;
    int16_t minArgs;
    int32_t kinds[2];
};

SHAPE_INFO InfoOf(USERLIST_CALL_SHAPE shape) {
    switch (shape) {
    case USERLIST_CALL_SHAPE::TEXT:
        return {1, 1, {IN_TEXT, 0}};
    case USERLIST_CALL_SHAPE::WIDE_TEXT:
        return {1, 1, {IN_WIDE_TEXT, 0}};
    case USERLIST_CALL_SHAPE::NONE:
        return {0, 0, {0, 0}};
    case USERLIST_CALL_SHAPE::INT:
        return {1, 1, {IN_INT, 0}};
    case USERLIST_CALL_SHAPE::SORT:
        return {2, 0, {IN_INT, IN_INT}};
    case USERLIST_CALL_SHAPE::TEXT_BOOL_OUT:
        return {2, 2, {IN_TEXT, OUT_BOOL}};
    case USERLIST_CALL_SHAPE::TEXT_IN_OUT:
        return {1, 1, {IN_OUT_TEXT, 0}};
    case USERLIST_CALL_SHAPE::TWO_TEXTS:
        return {2, 2, {IN_TEXT, IN_TEXT}};
    case USERLIST_CALL_SHAPE::TWO_INTS:
        return {2, 2, {IN_INT, IN_INT}};
    }
    return {0, 0, {0, 0}};
}

}  // namespace

void USERLIST_CALL_ADAPTER::GetSignature(int16_t* argCount, int16_t* requiredCount) {
    const SHAPE_INFO info = InfoOf(shape_);
    if (argCount != nullptr) *argCount = info.maxArgs;
    if (requiredCount != nullptr) *requiredCount = info.minArgs;
}

int32_t USERLIST_CALL_ADAPTER::GetArgType(int32_t index) {
    const SHAPE_INFO info = InfoOf(shape_);
    if (index < 0 || index >= info.maxArgs) return 0;
    return info.kinds[index];
}

const void* USERLIST_CALL_ADAPTER::GetArgDefault(int32_t index) {
    if (shape_ != USERLIST_CALL_SHAPE::SORT || index < 0 || index > 1) return nullptr;
    // The pointer leads into the adapter and is good as long as the adapter lives.
    return &sortDefaults_[index];
}

int32_t USERLIST_CALL_ADAPTER::Invoke(CALL_ARGS& args) {
    const SHAPE_INFO info = InfoOf(shape_);
    USERLIST_CALL_VALUES values;
    values.ints[0] = sortDefaults_[0];
    values.ints[1] = sortDefaults_[1];
    for (int32_t i = 0; i < info.maxArgs; ++i) {
        // The mask drops the direction: IN_OUT_TEXT, 0x204, becomes 4 and is read as a text, while
        // OUT_BOOL, 0x202, becomes 2 and falls to the default case.
        switch (info.kinds[i] & 0xFF) {
        case USERLIST_ARG_INT:
            args.GetInt(i, values.ints[i]);
            break;
        case USERLIST_ARG_TEXT:
            args.GetString(i, values.texts[i]);
            break;
        case USERLIST_ARG_WIDE_TEXT:
            args.GetWString(i, values.wideText);
            break;
        default:
            break;   // out-only arguments are not read
        }
    }
    // With an empty action the out-arguments are still written, the flag as false.
    if (action_) action_(values);
    if (shape_ == USERLIST_CALL_SHAPE::TEXT_BOOL_OUT) args.SetBool(1, values.flag);
    if (shape_ == USERLIST_CALL_SHAPE::TEXT_IN_OUT) args.SetString(0, values.texts[0]);
    return 0;
}

std::unique_ptr<CALL_MODEL> USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE shape, ACTION action) {
    return std::make_unique<CALL_MODEL>(std::make_unique<USERLIST_CALL_ADAPTER>(shape, std::move(action)));
}
