// The skin with a main thread (for its media timer), an update medium in
// the device root at \card\update, and small stored zip packages.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kvcore/interface/callback_holder.h"
#include "tests/app/skin/skin_test_fixture.h"
#include "tests/kvcore/thread_test_support.h"
#include "tests/support/stored_zip.h"

class SERVICE_OBJECT;

namespace skin_test {

// A zip archive of stored (uncompressed) entries.
using testing_support::StoredZip;
// The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
std::string Md5LowerHex(const std::string& bytes);

class MEDIA_TEST : public SKIN_TEST {
protected:
    void SetUp() override;
    void TearDown() override;

    // Configures the skin (sections as text) and runs its ConfigReady.
    GENERIC_MERGEBOX_SKIN* Started(const std::string& config);
    // Writes a package and, unless side is null, its ".md5" file.
    void WritePackage(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries,
                      const char* side);
    // The file as the root namespace reads it ("" when it cannot be opened).
    std::string ReadThroughRoot(const std::string& path);
    // Moves the fake kernel clock on and runs the main thread's due timers.
    void Advance(uint32_t ms);
    // The engine's "mergebox.<name>" text model.
    std::string EngineText(const char* name);

    // Every MERGEBOX_INIT_DONE_EVENT code, in order.
    std::vector<int32_t> initDone_;

private:
    void OnInitDone(const int32_t* code) { initDone_.push_back(*code); }

    SERVICE_OBJECT* threadService_ = nullptr;
    CALLBACK_HOLDER initHolder_;
    std::unique_ptr<thread_test::FAKE_CLOCK> clock_;
};

}  // namespace skin_test
