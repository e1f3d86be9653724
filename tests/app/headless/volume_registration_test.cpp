// The program carries the operating-system volume manager: the lookup the
// phone manager and the sound system make finds it, not a test double.
#include <gtest/gtest.h>

#include "basic/kvstring.h"
#include "drivers/volume/std_osvolume_manager.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/iosvolume_manager.h"

namespace {

TEST(VolumeRegistrationTest, TheOsVolumeLookupFindsTheStandardManager) {
    MODULE_RECORD executable;
    executable.library = nullptr;
    executable.fileName = WSTRING::ConstructLiteral(u"NA");
    executable.configuration = WSTRING::ConstructLiteral(u"Executable");
    REPOSITORY repository(&executable);
    SERVICE_OBJECT* service = repository.GetService(IOSVOLUME_MANAGER::NAME());
    ASSERT_NE(service, nullptr);
    EXPECT_NE(dynamic_cast<STD_OSVOLUME_MANAGER*>(service), nullptr);
    EXPECT_STREQ(repository.GetImplementationName(service).GetText(), "STD_OSVOLUME_MANAGER");
    EXPECT_EQ(repository.ReleaseService(IOSVOLUME_MANAGER::NAME(), service), 1);
}

}  // namespace
