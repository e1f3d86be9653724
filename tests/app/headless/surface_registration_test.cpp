// The program carries the four display surfaces: a repository made as the
// program makes its own offers them under ISURFACE by their names, and
// creates each by name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "basic/string_list.h"
#include "graphics/core/isurface.h"
#include "kvcore/implementation/repository.h"

namespace {

TEST(SurfaceRegistrationTest, TheFourSurfacesAreEnteredByName) {
    MODULE_RECORD executable;
    executable.library = nullptr;
    executable.fileName = WSTRING::ConstructLiteral(u"NA");
    executable.configuration = WSTRING::ConstructLiteral(u"Executable");
    REPOSITORY repository(&executable);
    CSTRINGLIST* names = repository.ListImplementations(ISURFACE::NAME());
    ASSERT_NE(names, nullptr);
    std::set<std::string> listed;
    for (int32_t i = 0; i < names->GetCount(); ++i) listed.insert(names->GetAt(i).GetText());
    delete names;
    EXPECT_EQ(listed, (std::set<std::string>{"SURFACE_GDI", "SURFACE_GXOVERGDI", "SURFACE_GX", "SURFACE_DIRECTDRAW"}));
    SERVICE_OBJECT* gdi = repository.GetServiceByImplementation(ISURFACE::NAME(), "SURFACE_GDI", true);
    ASSERT_NE(gdi, nullptr);
    EXPECT_TRUE(static_cast<ISURFACE*>(gdi)->IsUsable());
    EXPECT_EQ(repository.ReleaseService(ISURFACE::NAME(), gdi), 1);
}

}  // namespace
