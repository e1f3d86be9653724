#include "tests/script/bindings/app_root_fixture.h"

#include "filesys/filesys.h"
#include "filesys/filesys_root.h"
#include "kvcore/implementation/app_folder.h"

namespace script_bindings_test {

void AppRootTest::Boot() {
    device_.MakeFolder("/app");
    GatedRootsTest::Boot();
    app_ = new gated_roots_test::GATED_DIR("/app");
    GetStandardRootSlots().app->Mount(app_, 100);
    SetAppFolder(CSTRING::ConstructCopy(device_.Host("/app").c_str()));
}

void AppRootTest::Shutdown() {
    SetAppFolder(CSTRING());
    app_ = nullptr;
    GatedRootsTest::Shutdown();
}

}  // namespace script_bindings_test
