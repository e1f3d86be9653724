// The screen's link to the style sheets: one facade, shared through the
// repository, for every link.
#include "ui/description/markup/css_link.h"

#include "basic/kvstring.h"
#include "kvcore/implementation/repository.h"
#include "ui/description/styles/css_facade.h"

#include <gtest/gtest.h>

#include <string>

namespace css_link_test {
namespace {

TEST(CssLink, TheScreensLinkHoldsTheStyleParser) {
    {
        CSS_LINK unlinked(nullptr);   // no repository
        EXPECT_EQ(unlinked.GetParser(), nullptr);
    }
    MODULE_RECORD executable{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
    REPOSITORY repository(&executable);
    {
        CSS_LINK first(nullptr);
        CSS_LINK second(nullptr);
        ASSERT_NE(first.GetParser(), nullptr);
        EXPECT_EQ(first.GetParser(), second.GetParser());
        ICSSPARSER* shared = first.GetParser();
        const std::string text = "A { V: 1 }";
        EXPECT_TRUE(shared->ReadStyleText(text.data(), int32_t(text.size()), ICSSPARSER::DESCRIPTION_ORIGIN, false));
        EXPECT_EQ(static_cast<CSSFACADE*>(shared)->GetRuleNumber(), 1u);
        // The registered facade is the one the links hold.
        SERVICE_OBJECT* made = repository.GetServiceByImplementation(ICSSPARSER::NAME(), "CSSFACADE", true);
        EXPECT_EQ(made, static_cast<SERVICE_OBJECT*>(shared));
        EXPECT_EQ(repository.ReleaseService(ICSSPARSER::NAME(), made), 1);
    }
}

}  // namespace
}  // namespace css_link_test
