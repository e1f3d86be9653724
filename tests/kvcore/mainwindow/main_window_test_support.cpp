/*
 * Stands in for the services around the main window, so that a test can drive the window on a
 * headless display and read what it asked of them. Each double writes into one shared DOUBLES
 * record, which SetUp clears before it builds a new repository and registers the doubles there.
 * The repository makes the doubles through the maker objects in the entry table. The director
 * double stores phase callbacks without running them, so CreateWindowObject and StartUp call the
 * window's steps by hand, in order. TearDown destroys the window before the repository whose
 * services it uses.
 */
#include "tests/kvcore/mainwindow/main_window_test_support.h"

#include "basic/registry_functions.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/interface/iapplication.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/iprogram_director.h"
#include "kvcore/interface/iremovable_device_manager.h"
#include "platform/removable_media.h"
#include "platform/display.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "platform/writable_folder.h"
#include "tests/kvcore/gui_double_base.h"

namespace mainwindow_test {

namespace {

// Global because the makers construct the doubles without arguments: this is the one place where a
// test and the doubles meet. Its values outlive a repository, hence the reset in SetUp.
DOUBLES g_doubles;

class APPLICATION_DOUBLE : public IAPPLICATION {
public:
    void SetConfigText(const WSTRING&) override {}
    void OnPreInit() override {}
    bool InitFolders() override { return true; }
    WSTRING GetName() override { return WSTRING::ConstructLiteral(u"mergebox"); }
    void PrepareMainWindow(const WSTRING&) override {}
    WSTRING GetDisplayName() override { return WSTRING::ConstructLiteral(u"mergebox"); }
    WSTRING GetWindowClassName() override { return WSTRING::ConstructLiteral(u"mergebox.class"); }
    WSTRING GetExtraText() override { return WSTRING(); }
    bool CanRender() override { return true; }
    void OnFocusLost() override { ++g_doubles.focusLost; }
    void OnFocusGained() override { ++g_doubles.focusGained; }
    void RequestRedraw() override { ++g_doubles.redraws; }
    void Cleanup() override {}
    bool SpareQueryFirst() override { return false; }
    // Writes the out-parameter, so the caller reads a null image and not whatever its variable
    // held before.
    void RenderFrame(DISPLAY_FRAME_IMAGE** image) override { *image = nullptr; }
    void SpareNoticeFirst() override {}
    void SpareNoticeSecond() override {}
    void SpareNoticeThird() override {}
    bool SpareQuerySecond() override { return false; }
    bool SpareQueryThird() override { return false; }
    void SpareNoticeFourth() override {}
    void OnSystemSuspend() override {}
    void OnSystemResume() override {}
    void OnSettingChange(uint32_t, uintptr_t, intptr_t) override { ++g_doubles.settingChanges; }
    bool SpareQueryFourth() override { return false; }
    bool SpareQueryFifth() override { return false; }
    bool SpareQuerySixth() override { return false; }
    bool SpareQuerySeventh() override { return false; }
    void SpareNoticeFifth() override {}
    void SpareNoticeSixth() override {}
    void SetFocus(bool) override {}
    platform::CRITICAL_SECTION* GetLock() override { return nullptr; }
    bool IsStateSet() override { return false; }
    void GetStorageCardFolders(std::vector<WSTRING>*) override {}
    void MountStorageCards(const std::vector<WSTRING>&) override {}
};

class GUI_DOUBLE : public GUI_DOUBLE_BASE {
public:
    uint32_t GetWindowStyle() override { return platform::WS_POPUP | platform::WS_VISIBLE; }
    void SetFullScreen(bool on) override { g_doubles.fullScreen.push_back(on); }
    // A forced call counts in both fields: one forced and one plain call leave presents at 2 and
    // presentsFromRepaint at 1. The unforced count is the difference.
    int32_t Render(platform::HDC, bool force) override {
        ++g_doubles.presents;
        if (force) ++g_doubles.presentsFromRepaint;
        return 1;
    }
    bool ShouldRender() override { return true; }
    bool OnReceiveFocus() override { return g_doubles.orientationRestart; }
    // The flag is written even when the answer is false, so surfacePaints can be set independently
    // of hasSurface.
    bool SurfacePaintsItself(bool* paints) override {
        *paints = g_doubles.surfacePaints;
        return g_doubles.hasSurface;
    }
};

// Owns the callbacks registered with it, and is also the owner named in the holders it hands out
// for phase locks. A test can compare phaseLocks with phaseLockReleases to see whether a lock is
// still held.
class DIRECTOR_DOUBLE : public IPROGRAM_DIRECTOR, public CALLBACK_OWNER {
public:
    ~DIRECTOR_DOUBLE() override {
        for (PHASE_CALLBACK* callback : callbacks_) delete callback;
    }
    // Keeps the callback until the destructor deletes it and does not invoke it. The holder comes
    // back empty, so resetting it does not lead back to this double. Registering the same pointer
    // twice would delete it twice.
    void RegisterPhaseCallback(CALLBACK_HOLDER* holder, PHASE_CALLBACK* callback, const PHASE_CALLBACK_SPEC*) override {
        callbacks_.push_back(callback);
        *holder = CALLBACK_HOLDER();
    }
    // The holder carries this double as owner and no callback. Its release is counted in
    // ReleaseHolder, which changes nothing else.
    void LockPhase(CALLBACK_HOLDER* holder, DIRECTOR_PHASE) override {
        ++g_doubles.phaseLocks;
        *holder = CALLBACK_HOLDER(this, nullptr);
    }
    void ReleaseHolder(CALLBACK_HOLDER*, int) override { ++g_doubles.phaseLockReleases; }
    DIRECTOR_PHASE GetCurrentPhase() override { return PHASE_FIRST; }
    void RequestClose(int32_t reason, int32_t code) override { g_doubles.closeRequests.push_back({reason, code}); }
    void Start() override {}
    // Ownership passes in with the call and the listener ends here, so a caller must not use its
    // pointer afterwards.
    void AddProgressListener(PROGRESS_LISTENER* listener, int32_t) override { delete listener; }
    void GetPhaseName(WSTRING* name, DIRECTOR_PHASE) override { *name = WSTRING(); }
    void AddHookRegistry(DIRECTOR_PHASE, const IMPLEMENTATION_REGISTRY*) override {}
    bool IsClosing() override { return false; }

private:
    std::vector<PHASE_CALLBACK*> callbacks_;
};

// The real cache with a record in front: the kind is noted before the purge runs, so the order in
// cachePurges is the order of the calls. The byte count is passed on but not recorded.
class CACHE_SPY : public CACHE_IMP {
public:
    uint32_t Purge(int32_t kind, uint32_t bytes) override {
        g_doubles.cachePurges.push_back(kind);
        return CACHE_IMP::Purge(kind, bytes);
    }
};

// Records the notices it gets and takes every one that has a record.
class DEVICE_MANAGER_DOUBLE : public IREMOVABLE_DEVICE_MANAGER {
public:
    int32_t AllocateKind(int32_t, int32_t last) override { return last; }
    bool IsKindUsed(int32_t) override { return false; }
    void AddDevice(REMOVABLE_DEVICE*) override {}
    REMOVABLE_DEVICE* GetDevice(int32_t) override { return nullptr; }
    REMOVABLE_DEVICE* FindDeviceByName(const WSTRING&) override { return nullptr; }
    bool RegisterRemovalCallback(DEVICE_CALLBACK* callback, int32_t) override { return Drop(callback); }
    bool RegisterRemovalCallbackByName(DEVICE_CALLBACK* callback, const WSTRING&) override { return Drop(callback); }
    bool RegisterArrivalCallback(DEVICE_CALLBACK* callback, int32_t) override { return Drop(callback); }
    bool RegisterArrivalCallbackByName(DEVICE_CALLBACK* callback, const WSTRING&) override { return Drop(callback); }
    bool OnDeviceRemoved(platform::LPARAM record) override { return Note("removed:", record); }
    bool OnDeviceArrived(platform::LPARAM record) override { return Note("arrived:", record); }

private:
    // The register methods take ownership of the callback, so it is deleted here to avoid a leak.
    // False tells the caller that nothing was registered.
    static bool Drop(DEVICE_CALLBACK* callback) {
        delete callback;
        return false;
    }
    // Returns false for a zero record without noting it. Otherwise the value must be the address
    // of a DEVICE_PORT_NOTICE; an arrival named COM3 is stored as "arrived:COM3".
    static bool Note(const char* what, platform::LPARAM record) {
        if (record == 0) return false;
        // Copied to a string first because both iterators below must come from the same object.
        // Each UTF-16 unit is then narrowed to one char, which keeps ASCII names intact.
        const std::u16string name = reinterpret_cast<const platform::DEVICE_PORT_NOTICE*>(record)->name;
        Doubles().deviceNotices.push_back(what + std::string(name.begin(), name.end()));
        return true;
    }
};

// One factory for each double. Create gives a new object on each call, so no double is carried
// from one test's repository to the next.
template <typename T>
class MAKER : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new T(); }
};

MAKER<APPLICATION_DOUBLE> g_applicationMaker;
MAKER<GUI_DOUBLE> g_guiMaker;
MAKER<DIRECTOR_DOUBLE> g_directorMaker;
MAKER<CACHE_SPY> g_cacheMaker;
MAKER<DEVICE_MANAGER_DOUBLE> g_deviceManagerMaker;

// The entries hold addresses of the makers above. Those have static storage and so outlive the
// repository of each test.
const IMPL_ENTRY g_doubleEntries[] = {
    {&g_applicationMaker, &IAPPLICATION::NAME(), "TEST_APPLICATION", 0},
    {&g_guiMaker, &IGUI::NAME(), "TEST_GUI", 0},
    {&g_directorMaker, &IPROGRAM_DIRECTOR::NAME(), "TEST_DIRECTOR", 0},
    {&g_cacheMaker, &ICACHE::NAME(), "TEST_CACHE", 0},
    {&g_deviceManagerMaker, &IREMOVABLE_DEVICE_MANAGER::NAME(), "TEST_DEVICE_MANAGER", 0},
};

}  // namespace

DOUBLES& Doubles() { return g_doubles; }

// The order matters: the writable folder is set before the registry store opens in it, the display
// runs before any window is made, and the doubles are registered before the first service is
// requested.
void MainWindowTest::SetUp() {
    g_doubles = DOUBLES();
    platform::SetWritableFolder(writable_.path());
    OpenRegistryStore(writable_.path());
    platform::DISPLAY_OPTIONS display;
    display.headless = true;
    platform::StartDisplay(display);
    repository_ = new REPOSITORY(&executable_);
    // The real director and cache go before the doubles for the same interfaces are registered, so
    // that a lookup cannot choose the real ones.
    repository_->RemoveImplementation("IPROGRAM_DIRECTOR::NAME()", "PROGRAM_DIRECTOR");
    // The configuration server would install itself over the test
    // configuration.
    repository_->RemoveImplementation("ISYSCONFIG::NAME()", "SYSCONFIG");
    repository_->RemoveImplementation("ICACHE::NAME()", "CACHE_IMP");
    // Taken from the array's size, so a double added to the table is registered without a change
    // here.
    const uint32_t count = sizeof(g_doubleEntries) / sizeof(g_doubleEntries[0]);
    repository_->RegisterImplementations(&executable_, g_doubleEntries, count);
    repository_->RegisterFactories(g_doubleEntries, count);
    events_ = static_cast<IEVENT_SERVER*>(repository_->GetService(IEVENT_SERVER::NAME()));
    ASSERT_NE(events_, nullptr);
    // The queue belongs to the thread, not to the test, so messages left by earlier work could
    // otherwise reach this one.
    DrainQueue();
}

// The window goes first, while its services still exist, and the queue is drained after that to
// drop what its destruction may have posted. The event server reference taken in SetUp is returned
// before the repository is destroyed.
void MainWindowTest::TearDown() {
    DestroyMainWindowObject();
    DrainQueue();
    if (repository_) {
        repository_->ReleaseService(IEVENT_SERVER::NAME(), events_);
        repository_->Destroy();
        repository_ = nullptr;
    }
    CloseRegistryStore();
    platform::SetWritableFolder(std::string());
}

// Does by hand what the phases would trigger, as the director double runs no callbacks.
// PreInitStep must come before WindowStep, and the handle is checked only after the latter.
void MainWindowTest::CreateWindowObject() {
    CreateMainWindowObject();
    ASSERT_NE(Window(), nullptr);
    Window()->PreInitStep();
    Window()->WindowStep();
    ASSERT_NE(Handle(), nullptr);
}

void MainWindowTest::StartUp() {
    CreateWindowObject();
    Window()->StartupStep();
}

// Delivers straight to the window procedure and returns its result, so a test can check the
// effects at once without pumping the queue.
platform::LRESULT MainWindowTest::Send(uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
    return platform::SendMessage(Handle(), message, wParam, lParam);
}

// Messages other than WM_PAINT are removed without reaching a window. The limit of 1000 rounds
// ends the loop even if painting keeps the window in need of another paint.
void MainWindowTest::DrainQueue() {
    platform::MSG message;
    // WM_PAINT stays queued until painted: dispatch it.
    for (int i = 0; i < 1000 && platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE); ++i) {
        if (message.message == platform::WM_PAINT) platform::DispatchMessage(&message);
    }
}

}  // namespace mainwindow_test
