// The program carries the content provider repository: a repository made
// as the program makes its own finds it by its interface name, and it
// answers without its file.
#include <gtest/gtest.h>

#include "basic/text_types.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/icontent_provider_repository.h"

namespace {

TEST(ContentProviderRegistrationTest, TheRepositoryIsFoundByItsInterfaceName) {
    MODULE_RECORD executable;
    executable.library = nullptr;
    executable.fileName = WSTRING::ConstructLiteral(u"NA");
    executable.configuration = WSTRING::ConstructLiteral(u"Executable");
    REPOSITORY repository(&executable);
    SERVICE_OBJECT* service = repository.GetServiceByInterfaceName("ICONTENT_PROVIDER_REPOSITORY::NAME()");
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(ToStd(repository.GetImplementationName(service)), "CONTENT_PROVIDER_REPOSITORY");
    auto* providers = static_cast<ICONTENT_PROVIDER_REPOSITORY*>(service);
    const auto fields = providers->ParseProviderString(WSTRING::ConstructLiteral(u"[tt]a|b|c|d|e|f|g|h|i"));
    EXPECT_EQ(ToStd(fields[0]), u"tt");
    EXPECT_EQ(ToStd(fields[4]), u"e");
    // No file system here: the file cannot be read, and a provider's tail
    // is the provider itself.
    EXPECT_EQ(ToStd(providers->GetProviderTail(CSTRING::ConstructLiteral("p"))), "p");
    EXPECT_EQ(repository.ReleaseService(ICONTENT_PROVIDER_REPOSITORY::NAME(), service), 1);
}

}  // namespace
