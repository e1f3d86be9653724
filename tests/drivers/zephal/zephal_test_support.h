// A test's device library: loaded by the test to reach its control, then
// named for the ZEPHAL object the test creates.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "drivers/zephal/zephal.h"
#include "platform/dynamic_library.h"
#include "platform/exe_path.h"
#include "tests/drivers/zephal/library/zephal_test_control.h"

class TEST_ZEPHAL_LIBRARY {
public:
    // `variant` names the build, e.g. "v15" for "zephaltest_v15.so".
    explicit TEST_ZEPHAL_LIBRARY(const std::string& variant) {
        const std::string file = "zephaltest_" + variant + ".so";
        module_ = platform::LoadLibrary((platform::GetExecutableFolder() + "/" + file).c_str());
        EXPECT_NE(module_, nullptr) << file;
        if (module_ != nullptr) {
            auto control = reinterpret_cast<ZEPTEST_CONTROL_FUNCTION>(platform::GetProcAddress(module_, "ZEPTEST_Control"));
            control_ = control();
            control_->Reset();
        }
        ZEPHAL::SetLibraryName(file);
    }
    ~TEST_ZEPHAL_LIBRARY() {
        ZEPHAL::SetLibraryName("zephal.so");
        platform::FreeLibrary(module_);
    }
    TEST_ZEPHAL_LIBRARY(const TEST_ZEPHAL_LIBRARY&) = delete;
    TEST_ZEPHAL_LIBRARY& operator=(const TEST_ZEPHAL_LIBRARY&) = delete;

    ZEPTEST_CONTROL& Control() { return *control_; }

private:
    platform::MODULE_HANDLE module_ = nullptr;
    ZEPTEST_CONTROL* control_ = nullptr;
};
