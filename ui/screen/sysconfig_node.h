// The script-visible "SysConfig" node: its method "get"(section, key,
// default) reads a setting typed by the default: a narrow text, an integer
// or a wide text as such, a double as an integer (truncated toward zero);
// without a default, or with another kind, as a wide text, where an empty
// text gives nil. Without a configuration server the default answers.
#pragma once

#include "basic/dynamic_object.h"

class SYSCONFIG_NODE : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    // Named "SysConfig".
    SYSCONFIG_NODE();

    // "get" answers 1 (the result replaces the first argument); fewer than
    // two arguments give nil. Any other method: NO_SUCH_METHOD.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
};
