// The control of the test device library: what it reports and what it was
// asked. Reached through its export "ZEPTEST_Control".
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/zephal/zephal_config_access.h"
#include "drivers/zephal/zephal_exports.h"

struct ZEPTEST_CALL {
    std::string name;
    std::vector<intptr_t> args;
};

struct ZEPTEST_BLOCK {
    int32_t group = -1;  // -1 for the old-style block without header
    std::vector<void*> functions;
};

struct ZEPTEST_CONTROL {
    std::mutex lock;
    // Answers.
    uint32_t flags = 0;
    std::map<std::string, zephal::STATUS> statuses;  // per export, 0 when absent
    std::u16string deviceType = u"TESTDEVICE";
    std::u16string sdPath = u"/card";
    intptr_t outValue = 42;  // what the Get exports store
    uint8_t* frame = nullptr;
    int32_t width = 0, height = 0, xStride = 0, yStride = 0;
    intptr_t wndMessageResult = 0;
    // What happened.
    std::vector<ZEPTEST_CALL> calls;
    std::vector<ZEPTEST_BLOCK> blocks;
    ZEPHAL_CONFIG_ACCESS* config = nullptr;

    // Back to the defaults, for the next test.
    void Reset() {
        std::lock_guard<std::mutex> hold(lock);
        flags = 0;
        statuses.clear();
        deviceType = u"TESTDEVICE";
        sdPath = u"/card";
        outValue = 42;
        frame = nullptr;
        width = height = xStride = yStride = 0;
        wndMessageResult = 0;
        calls.clear();
        blocks.clear();
        config = nullptr;
    }
    int32_t Count(const std::string& name) {
        std::lock_guard<std::mutex> hold(lock);
        int32_t n = 0;
        for (const ZEPTEST_CALL& call : calls) n += call.name == name;
        return n;
    }
    // The arguments of the last call of `name`, empty when never called.
    std::vector<intptr_t> Last(const std::string& name) {
        std::lock_guard<std::mutex> hold(lock);
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->name == name) return it->args;
        }
        return {};
    }
};

typedef ZEPTEST_CONTROL* (*ZEPTEST_CONTROL_FUNCTION)();
