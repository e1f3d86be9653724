// The program carries the Thai input method: a repository made as the
// program makes its own finds it under IDIME by its name, as a keyboard
// panel that names it asks for it.
#include <gtest/gtest.h>

#include "kvcore/implementation/repository.h"
#include "kvcore/interface/idime.h"

namespace {

TEST(InputMethodRegistrationTest, ThaiInputMethodIsFoundByName) {
    MODULE_RECORD executable;
    executable.library = nullptr;
    executable.fileName = WSTRING::ConstructLiteral(u"NA");
    executable.configuration = WSTRING::ConstructLiteral(u"Executable");
    REPOSITORY repository(&executable);
    SERVICE_OBJECT* dime = repository.GetServiceByNames("IDIME::NAME()", "DIME_THAI");
    ASSERT_NE(dime, nullptr);
    EXPECT_TRUE(static_cast<IDIME*>(dime)->Init(WSTRING()));
    EXPECT_FALSE(static_cast<IDIME*>(dime)->GetAllowedCharacters().IsEmpty());
    EXPECT_EQ(repository.ReleaseService(IDIME::NAME(), dime), 1);
}

}  // namespace
