// Test tools for the regional settings: table files in the collator's
// UTF-16 form, zip archives with stored entries, a fixture with the
// services, the file system's roots and a temporary device root, and the
// doubles of the speech scheduler, the sound graph and the restart-mode
// handler (preferred over the program's own, reset by the fixture).
#pragma once

#include <memory>
#include <set>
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

// The speech scheduler double: while not available none can be made; it
// records what it is told ("use <channel> <voice path>", ...) and refuses
// the voices whose package paths are listed.
struct SCHEDULER_DOUBLE {
    bool available = false;
    int made = 0;
    std::vector<std::string> calls;
    std::set<std::string> refused;
};
SCHEDULER_DOUBLE& Scheduler();
// What the sound graph double was told of its compressors, in order:
// "settings <index> <ratio>" and "enabled <index> <0|1>".
std::vector<std::string>& CompressorCalls();
// The restart-mode handler double's answer to IsFirstRun.
bool& FirstRun();

// The repository with the director, the file system with its roots
// "userdata", "cache" and "content" and a root "app" over folders of a
// temporary device root, the persistence and preload managers, the system
// model registry and the configuration.
class RegionalTest : public services_test::ServiceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A file of the "config" folder of the application root.
    void WriteConfigTable(const std::string& name, const std::u16string& text) {
        WriteApp("config/" + name, Utf16Le(text, true));
    }
    // A collator constructed over the files written so far.
    std::unique_ptr<COLLATOR> MakeCollator();
};

}  // namespace regional_test
