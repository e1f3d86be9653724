// The skin over a repository with the core services, the engine and a
// device root in a temporary folder, and a shared window folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/skin/generic_mergebox_skin.h"
#include "tests/config/core_services_test_support.h"
#include "tests/support/device_root.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

namespace skin_test {

class SKIN_TEST : public config_test::CORE_SERVICES_TEST {
protected:
    void SetUp() override;
    void TearDown() override;

    // The configuration the skin reads ("[section]\nkey=value" lines).
    void Configure(const std::string& text) { AddConfigText(text, 1000); }
    // The skin through the repository (made on first use).
    GENERIC_MERGEBOX_SKIN* Skin();
    // The model of the section's child.
    IMODEL* Child(const char* name);

    std::string WindowFolder() const { return temp_.file("windows"); }

    test_support::LOG_CAPTURE log_{"mergebox"};
    testing_support::DEVICE_ROOT device_;
    testing_support::TempDir temp_;
    SERVICE_OBJECT* skin_ = nullptr;
};

// ASCII text of a wide string.
std::string Ascii(const WSTRING& text);
// The value of a wide text model.
std::string TextOf(IMODEL* model);

// The lines of a file, empty when it does not exist.
std::vector<std::string> LinesOf(const std::string& path);
// Waits (up to 10 s, looking every 20 ms) until the file holds a line
// equal to `line`.
bool WaitForLine(const std::string& path, const std::string& line);

}  // namespace skin_test
