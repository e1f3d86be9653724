/*
 * Builds the surroundings the skin's tests run in and turns results into text they can compare.
 * SetUp creates the repository, then the core services, and only then mounts the host root into
 * "root". Skin() fetches the service on first use and keeps it in skin_, which TearDown hands back
 * while the repository still exists. The free functions read wide text, models and files another
 * process may write.
 */
#include "tests/app/skin/skin_test_fixture.h"

#include <fstream>
#include <sstream>

#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/imergebox_skin.h"
#include "platform/clock.h"
#include "platform/published_windows.h"
#include "basic/some_model.h"

namespace skin_test {

void SKIN_TEST::SetUp() {
    CreateRepository();
    AcquireCoreServices();
    ASSERT_FALSE(HasFatalFailure());
    // The whole device, as the program's folder set-up mounts it.
    fileSystem_->GetRoot("root")->Mount(new WRITABLE_OS_ROOTDIR(WSTRING::ConstructLiteral(u"/"), true, false), 100);
    platform::SetPublishedWindowFolder(WindowFolder());
}

void SKIN_TEST::TearDown() {
    if (skin_) repository_->ReleaseService(IMERGEBOX_SKIN::NAME(), skin_);
    skin_ = nullptr;
    DestroyRepository();
    platform::SetPublishedWindowFolder(std::string());
}

GENERIC_MERGEBOX_SKIN* SKIN_TEST::Skin() {
    if (!skin_) skin_ = repository_->GetService(IMERGEBOX_SKIN::NAME());
    return dynamic_cast<GENERIC_MERGEBOX_SKIN*>(skin_);
}

IMODEL* SKIN_TEST::Child(const char* name) {
    return Skin()->GetSection().FindChild(name, int32_t(std::char_traits<char>::length(name)));
}

std::string Ascii(const WSTRING& text) {
    std::string narrow;
    for (int32_t i = 0; i < text.GetLength(); ++i) narrow.push_back(char(text.GetText()[i]));
    return narrow;
}

std::string TextOf(IMODEL* model) {
    auto* text = dynamic_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(model);
    // A null or differently typed model gives this marker, so a comparison fails with a readable
    // text.
    return text ? Ascii(text->Get()) : std::string("(not a text model)");
}

std::vector<std::string> LinesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool WaitForLine(const std::string& path, const std::string& line) {
    const uint64_t deadline = platform::GetTickCount64() + 10000;
    while (platform::GetTickCount64() < deadline) {
        // The file is read anew in each round, as it may not exist yet or may still grow.
        for (const std::string& present : LinesOf(path)) {
            if (present == line) return true;
        }
        platform::Sleep(20);
    }
    return false;
}

}  // namespace skin_test
