/*
 * Builds a repository for each test, takes the system model, event server and file system from it
 * and mounts a writable device folder in the file system's root. The engine joins them on first
 * use. Tear-down gives every reference back before the repository is destroyed. The free functions
 * convert text and make digests and repeatable test bytes.
 */
#include "tests/app/engine_test_support.h"


#include "app/engine/mergebox_engine.h"
#include "filesys/filesys_root.h"
#include "filesys/md5_context.h"
#include "filesys/os_rootdir.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/isysmodel.h"

namespace engine_test {

void ENGINE_ENVIRONMENT::SetUp() {
    repository_ = new REPOSITORY(&executable_);
    sysModel_ = static_cast<ISYSMODEL*>(repository_->GetService(ISYSMODEL::NAME()));
    eventServer_ = static_cast<IEVENT_SERVER*>(repository_->GetService(IEVENT_SERVER::NAME()));
    fileSystem_ = static_cast<IFILESYS*>(repository_->GetService(IFILESYS::NAME()));
    ASSERT_NE(sysModel_, nullptr);
    ASSERT_NE(eventServer_, nullptr);
    ASSERT_NE(fileSystem_, nullptr);
    // The whole device, as the program's folder set-up mounts it.
    deviceDirectory_ = new WRITABLE_OS_ROOTDIR(WSTRING::ConstructLiteral(u"/"), true, false);
    fileSystem_->GetRoot("root")->Mount(deviceDirectory_, 100);
}

void ENGINE_ENVIRONMENT::TearDown() {
    DestroyRepository();
}

MERGEBOX_ENGINE* ENGINE_ENVIRONMENT::Engine() {
    // Fetched once and kept, so repeated calls hold a single reference, which DestroyRepository
    // releases.
    if (!engine_) engine_ = repository_->GetService(IMERGEBOX_ENGINE::NAME());
    return dynamic_cast<MERGEBOX_ENGINE*>(engine_);
}

void ENGINE_ENVIRONMENT::DestroyRepository() {
    // A second call does nothing, so a test may destroy the repository itself before tear-down.
    if (!repository_) return;
    if (engine_) repository_->ReleaseService(IMERGEBOX_ENGINE::NAME(), engine_);
    repository_->ReleaseService(IFILESYS::NAME(), fileSystem_);
    repository_->ReleaseService(IEVENT_SERVER::NAME(), eventServer_);
    repository_->ReleaseService(ISYSMODEL::NAME(), sysModel_);
    engine_ = nullptr;
    fileSystem_ = nullptr;
    eventServer_ = nullptr;
    sysModel_ = nullptr;
    repository_->Destroy();
    repository_ = nullptr;
}

WSTRING Wide(const std::string& text) {
    // Widens byte by byte, which is right for ASCII only.
    std::u16string wide(text.begin(), text.end());
    return WSTRING::ConstructCopy(wide.c_str());
}

std::string Narrow(const WSTRING& text) {
    std::string narrow;
    for (int32_t i = 0; i < text.GetLength(); ++i) narrow.push_back(char(text.GetText()[i]));
    return narrow;
}

MD5_DIGEST Md5Of(const std::string& bytes) {
    MD5_CONTEXT md5;
    md5.Init();
    md5.Update(bytes.data(), uint32_t(bytes.size()));
    md5.Final();
    return md5.GetDigest();
}

std::string Pattern(size_t n, uint32_t seed) {
    std::string bytes(n, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very few
        // steps.
        bytes[i] = char(state >> 16);
    }
    return bytes;
}

}  // namespace engine_test
