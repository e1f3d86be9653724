// The UI's tests over the program's localization in the service tests'
// repository: the language dictionary that a test sets is loaded at once.
// Test programs that use it link services_test_support too.
#pragma once

#include "kvcore/interface/ilocalization.h"
#include "tests/services/support/service_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace ui_test {

class DICTIONARY_TEST : public services_test::ServiceTest {
protected:
    void Boot() override {
        ServiceTest::Boot();
        localization_ = repository_->GetService(ILOCALIZATION::NAME());
    }
    void Shutdown() override {
        if (localization_) repository_->ReleaseService(ILOCALIZATION::NAME(), localization_);
        localization_ = nullptr;
        ServiceTest::Shutdown();
    }

    // The language dictionary ("[words]" lines), loaded at once.
    void SetDictionary(const std::string& words) {
        WriteApp("i18n/dictionary.lang", "[words]\n" + words);
        ILOCALIZATION* localization = static_cast<ILOCALIZATION*>(localization_);
        ASSERT_NE(localization, nullptr);
        localization->Unload(0);
        localization->Load(WSTRING(), 0);
    }

private:
    SERVICE_OBJECT* localization_ = nullptr;
};

}  // namespace ui_test
