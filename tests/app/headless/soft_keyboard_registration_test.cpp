// The program carries the soft keyboard: a repository made as the program
// makes its own answers the application object's lookup of ISOFTKEYMANAGER
// with the keyboard service.
#include <gtest/gtest.h>

#include "kvcore/implementation/repository.h"
#include "kvcore/interface/isoftkeymanager.h"
#include "ui/screen/keyboard/softkeymanager.h"

namespace {

TEST(SoftKeyboardRegistrationTest, TheApplicationsLookupFindsTheKeyboardService) {
    MODULE_RECORD executable;
    executable.library = nullptr;
    executable.fileName = WSTRING::ConstructLiteral(u"NA");
    executable.configuration = WSTRING::ConstructLiteral(u"Executable");
    REPOSITORY repository(&executable);
    SERVICE_OBJECT* service = repository.GetService(ISOFTKEYMANAGER::NAME());
    ASSERT_NE(service, nullptr);
    EXPECT_NE(dynamic_cast<SOFTKEYMANAGER*>(service), nullptr);
    EXPECT_STREQ(repository.GetImplementationName(service).GetText(), "SOFTKEYMANAGER");
    EXPECT_EQ(static_cast<ISOFTKEYMANAGER*>(service)->MapKeyCode(65), 65);
    EXPECT_EQ(repository.ReleaseService(ISOFTKEYMANAGER::NAME(), service), 1);
}

}  // namespace
