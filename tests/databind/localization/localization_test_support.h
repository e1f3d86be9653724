// A repository with the configuration, the file system (root "app" over a
// temporary folder), the system model registry and the event server, for
// the localization and format store tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "basic/kvstring.h"
#include "tests/config/core_services_test_support.h"
#include "tests/support/device_root.h"

class LOCALIZATION;

namespace localization_test {

std::string Narrow(const char16_t* text);
std::string Narrow(const WSTRING& text);
WSTRING Wide(const std::string& text);

class LocalizationFixture : public config_test::CORE_SERVICES_TEST {
protected:
    void SetUp() override;
    void TearDown() override;

    // A file below the app folder ("i18n/dictionary.lang").
    void WriteAppFile(const std::string& path, const std::string& text);
    // Enters a configuration text as a layer.
    void AddConfig(const std::string& text);
    // The localization service through the repository (made on the first
    // call, released by TearDown).
    LOCALIZATION* Localization();

    testing_support::DEVICE_ROOT app_;
    SERVICE_OBJECT* localization_ = nullptr;
    int nextLayer_ = 1000;
};

}  // namespace localization_test
