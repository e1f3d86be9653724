// Test tools for the regional settings: table files in the collator's
// UTF-16 form, zip archives with stored entries, and a fixture with the
// services, the file system's roots and a temporary device root.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basic/kvstring.h"
#include "tests/services/support/service_fixture.h"
#include "tests/support/stored_zip.h"
#include "tests/support/test_support.h"

class COLLATOR;

namespace regional_test {

using testing_support::StoredZip;
using testing_support::Utf16Le;
std::u16string Text(const WSTRING& text);

// The repository with the director, the file system with its roots
// "userdata", "cache" and "content" and a root "app" over folders of a
// temporary device root, the persistence and preload managers, the system
// model registry and the configuration.
class RegionalTest : public services_test::ServiceTest {
protected:
    void TearDown() override;

    // A file of the "config" folder of the application root.
    void WriteConfigTable(const std::string& name, const std::u16string& text) {
        WriteApp("config/" + name, Utf16Le(text, true));
    }
    // A collator constructed over the files written so far.
    std::unique_ptr<COLLATOR> MakeCollator();
};

}  // namespace regional_test
