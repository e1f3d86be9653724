/*
 * Stands fakes in for the GUI, the bitmap caches and the content list, so that a theme manager
 * taken from the repository reads its screen from a THEME_WORLD and leaves a trace of its calls
 * there. The world is published before the base set-up, Boot registers the fakes and hooks up the
 * model and two event handlers, and Shutdown undoes the hooks before the base fixture shuts down.
 * Tests add packages with WritePackage, get the manager through Themes and compare the recorded
 * calls.
 */
#include "tests/services/theme/theme_test_support.h"

#include <minizip/zip.h>

#include "basic/implementation_registry.h"
#include "databind/model_node.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/ibitmap_caches.h"
#include "kvcore/interface/icontentlist_manager.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/isysmodel.h"
#include "tests/kvcore/gui_double_base.h"

namespace services_test {
namespace {

// The factories create fakes without arguments, so this pointer is how a fake reaches the running
// test's world. It must be set before a fake is called.
THEME_WORLD* g_world = nullptr;

class FAKE_GUI : public GUI_DOUBLE_BASE {
public:
    bool SurfacePaintsItself(bool* paints) override {
        *paints = false;
        return false;
    }
    bool GetScreenSize(int32_t* width, int32_t* height) override {
        *width = g_world->width;
        *height = g_world->height;
        return true;
    }
    bool IsHalfSize() override { return g_world->halfSize; }
    int32_t GetCurrentOrientationMode() override { return g_world->mode; }
};

class FAKE_CACHES : public IBITMAP_CACHES {
public:
    bool PurgeUnusedSpriteImages() override {
        g_world->calls.push_back("purge");
        return false;
    }
    void ReloadAllBitmaps() override { g_world->calls.push_back("reload"); }
    // The limit becomes part of the text: a limit of 5 is recorded as "free 5".
    void FreeUnusedBitmaps(int32_t limit) override { g_world->calls.push_back("free " + std::to_string(limit)); }
};

class FAKE_CONTENTS : public ICONTENTLIST_MANAGER {
public:
    void ReportContent(const CONTENT_RECORD& record) override { g_world->reports.push_back(record); }
    // The item is passed by value, so it is destroyed when the call returns; nothing is stored.
    void AddContent(std::unique_ptr<CONTENT_ITEM>) override {}
    void RemoveCategory(uint32_t) override {}
    std::unique_ptr<CONTENT_ITEMS> GetContents(uint32_t, bool) override { return nullptr; }
};

template <typename T>
class FAKE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new T(); }
};

FAKE_FACTORY<FAKE_GUI> g_guiFactory;
FAKE_FACTORY<FAKE_CACHES> g_cachesFactory;
FAKE_FACTORY<FAKE_CONTENTS> g_contentsFactory;

// The payload is a single byte, written as a number: 1 gives "event 1".
void OnThemeChanged(THEME_WORLD* world, const uint8_t* reloadCss) {
    world->calls.push_back("event " + std::to_string(*reloadCss));
}

void OnShutdown(THEME_WORLD* world, const SHUTDOWN_INITIATED_PAYLOAD* payload) {
    world->calls.push_back("restart " + std::to_string(payload->reason));
}

}  // namespace

void ThemeTest::SetUp() {
    g_world = &world_;
    ServiceTest::SetUp();
}

void ThemeTest::Boot() {
    ServiceTest::Boot();
    const IMPL_ENTRY entries[] = {
        {&g_guiFactory, &IGUI::NAME(), "FAKE_GUI", 2},
        {&g_cachesFactory, &IBITMAP_CACHES::NAME(), "FAKE_CACHES", 1},
        {&g_contentsFactory, &ICONTENTLIST_MANAGER::NAME(), "FAKE_CONTENTS", 2},
    };
    // The 3 is the length of the array above; a further fake must raise it in both calls.
    repository_->RegisterImplementations(&executable_, entries, 3);
    repository_->RegisterFactories(entries, 3);
    static_cast<ISYSMODEL*>(sysModel_)->GetRoot();
    if (MODEL_NODE* screen = dynamic_cast<MODEL_NODE*>(
            static_cast<ISYSMODEL*>(sysModel_)->GetRoot()->GetMember(MODEL_KIND_NODE, "screen", 6))) {
        // The tree gets the address of a fixture member, so Shutdown has to take it out again.
        screen->SetChild(&nightModel_, "nightmode");
    }
    IEVENT_SERVER* events = GetGlobalEventServer();
    THEME_CHANGED_EVENT::Connect(events, &themeChanged_, NewCallback(&world_, &OnThemeChanged), nullptr, 100);
    SHUTDOWN_INITIATED::Connect(events, &shutdown_, NewCallback(&world_, &OnShutdown), nullptr, 100);
}

void ThemeTest::Shutdown() {
    themeChanged_.Reset(0);
    shutdown_.Reset(0);
    if (themes_) repository_->ReleaseService(ITHEME_MANAGER::NAME(), themes_);
    themes_ = nullptr;
    if (MODEL_NODE* screen = dynamic_cast<MODEL_NODE*>(
            static_cast<ISYSMODEL*>(sysModel_)->GetRoot()->GetMember(MODEL_KIND_NODE, "screen", 6))) {
        screen->RemoveChildModel(&nightModel_);
    }
    ServiceTest::Shutdown();
}

// A failed ASSERT returns from this helper only; the calling test carries on.
void ThemeTest::WritePackage(const std::string& file, const std::string& infoLines,
                             const std::map<std::string, std::string>& files, const std::string& headerBlock) {
    device_.MakeFolder("/content/skin");
    const std::string host = device_.Host("/content/skin/" + file);
    zipFile zip = zipOpen64(host.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    std::map<std::string, std::string> all = files;
    // Replaces an "info.ini" given in the files. With no info lines, the package has one only if
    // the files supply it.
    if (!infoLines.empty()) all["info.ini"] = "[theme]\n" + infoLines;
    for (const auto& entry : all) {
        // Method 0 stores the bytes uncompressed.
        ASSERT_EQ(zipOpenNewFileInZip64(zip, entry.first.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, entry.second.data(), static_cast<unsigned>(entry.second.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    // Needs the closed archive, which is read back whole and rewritten. Offsets inside the archive
    // still count from its own start, not from the block.
    if (!headerBlock.empty()) device_.Write("/content/skin/" + file, headerBlock + device_.Read("/content/skin/" + file));
}

THEME_MANAGER* ThemeTest::Themes() {
    if (themes_ == nullptr) themes_ = static_cast<THEME_MANAGER*>(repository_->GetService(ITHEME_MANAGER::NAME()));
    return themes_;
}

std::string ThemeTest::ReadApp(const std::string& path) {
    std::unique_ptr<FILE_STREAM> stream(static_cast<IFILESYS*>(fileSystem_)->GetRoot("app")->Open(
        Utf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
    if (!stream) return "<none>";
    char buffer[256];
    const int32_t got = stream->Read(buffer, sizeof(buffer));
    return std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0);
}

void ThemeTest::SetNight(bool night) {
    // The model changes before the event, so a handler that reads it sees the new value.
    nightModel_.Set(night);
    const EMPTY_EVENT_PAYLOAD payload{};
    NIGHTMODE_CHANGED_EVENT::Fire(NIGHTMODE_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &payload);
}

}  // namespace services_test
