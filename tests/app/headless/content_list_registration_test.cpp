// The program carries the content list manager: a repository made as the
// program makes its own finds it under ICONTENTLIST_MANAGER by its name,
// and a skin the theme manager reports shows as a row of its "list".
#include <gtest/gtest.h>

#include "basic/text_types.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/icontentlist_manager.h"
#include "ui/lists/content/contentlist_manager.h"

namespace {

TEST(ContentListRegistrationTest, AReportedSkinShowsAsARowOfItsCategory) {
    MODULE_RECORD executable;
    executable.library = nullptr;
    executable.fileName = WSTRING::ConstructLiteral(u"NA");
    executable.configuration = WSTRING::ConstructLiteral(u"Executable");
    REPOSITORY repository(&executable);
    SERVICE_OBJECT* service = repository.GetServiceByNames("ICONTENTLIST_MANAGER::NAME()", "CONTENTLIST_MANAGER");
    ASSERT_NE(service, nullptr);
    auto* manager = dynamic_cast<CONTENTLIST_MANAGER*>(service);
    ASSERT_NE(manager, nullptr);

    CONTENT_RECORD record;  // as the theme manager reports a skin
    record.kind = 0x61CB7118u;
    record.contentId = 4711;
    record.name = CSTRING::ConstructLiteral("Night 2.1");
    record.fileName = WSTRING::ConstructLiteral(u"\\content\\skin\\night.gro");
    static_cast<ICONTENTLIST_MANAGER*>(manager)->ReportContent(record);
    manager->LoadCategoryList();
    ASSERT_EQ(manager->GetCategoryList().GetSize(), 1);
    manager->SelectCategoryCommand(WSTRING::ConstructLiteral(u"0"));
    ASSERT_EQ(manager->GetList().GetSize(), 1);
    CONTENT_ROW* row = manager->GetList().At(0);
    EXPECT_EQ(row->ContentId().Get(), 4711);
    EXPECT_EQ(ToStd(row->Name().Get()), u"night");
    EXPECT_EQ(ToStd(row->Path().Get()), u"\\content\\skin\\night.gro");
    EXPECT_EQ(repository.ReleaseService(ICONTENTLIST_MANAGER::NAME(), service), 1);
}

}  // namespace
