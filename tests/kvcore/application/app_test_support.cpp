/*
 * Builds the surroundings in which the application object is tested. Service doubles are
 * registered with the repository, which creates them; they take variable answers from one global
 * record and note the calls of interest there, so tests steer and inspect them without holding a
 * pointer to them. SetUp resets that record, registers the doubles, acquires the services and
 * creates the application last; TearDown goes the other way. The remaining helpers read and write
 * configuration layers and list mounts through the services the base fixture holds.
 */
#include "tests/kvcore/application/app_test_support.h"

#include <map>

#include "config/autoconfig_store.h"
#include "config/config_file.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/rootdir_factory.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ischedule_controller.h"
#include "kvcore/interface/isoftkeymanager.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/itime_manager.h"
#include "kvcore/interface/izephal.h"
#include "tests/kvcore/zephal_double_base.h"
#include "platform/device_root.h"
#include "platform/storage_card_folders.h"
#include "platform/writable_folder.h"

namespace app_test {

namespace {

// Shared by all doubles and by the tests. The doubles read it at the time of the call, so a test
// may change an answer after SetUp.
DOUBLES g_doubles;

class ZEPHAL_DOUBLE : public ZEPHAL_DOUBLE_BASE {
public:
    bool IsAvailable() override { return g_doubles.zephalAvailable; }
    uint32_t GetSupportFlags() override { return g_doubles.zephalFlags; }
    bool GetDeviceName(WSTRING* name) override {
        *name = Wide(g_doubles.zephalName);
        return true;
    }
    bool GetSdCardPath(WSTRING* path) override {
        *path = Wide(g_doubles.zephalCardPath);
        return true;
    }
    // No raw frame buffer is offered, and the output parameters below stay untouched.
    bool IsRawFrameBufferSupported() override { return false; }
    bool GetRawFrameBufferInfo(uint16_t*, uint16_t*, uint8_t**, int32_t*, int32_t*, int32_t*, int32_t*) override {
        return false;
    }
};

class SCHEDULE_DOUBLE : public ISCHEDULE_CONTROLLER {
public:
    void KeyDown() override { ++g_doubles.keyDowns; }
    void KeyUp() override { ++g_doubles.keyUps; }
    void ResetKeys() override {}
    void SetTouch(uint32_t) override {}
    void ResetInput() override {}
    void RequestSmoothFrames(int32_t) override {}
    void SetAnimating(bool) override {}
    bool IsAnimating() override { return false; }
    void ExpireStuckInput(uint64_t) override {}
    void FrameDone(uint32_t) override {}
    bool IdleAllowed(uint64_t, bool) override { return true; }
    bool IsBusy(uint32_t) override { return false; }
    bool IsSmoothActive() override { return false; }
    bool IsTouchActive() override { return false; }
};

class SOFTKEY_DOUBLE : public ISOFTKEYMANAGER {
public:
    // Stored as std::string, so the text is copied and mode must not be null.
    void SetModifierMode(const char* mode) override { g_doubles.softKeyModes.push_back(mode); }
    // The rest of the keyboard is not used by the application object.
    bool IsRightToLeft() override { return false; }
    void GetPanelSearchChars(WSTRING&) override {}
    void SetAllKeysAvailable(bool, bool) override {}
    void SetKeyAvailable(char16_t, bool) override {}
    void SetDefaultAlphaPanel(const WSTRING&) override {}
    void ExcludePanel(const WSTRING&) override {}
    void AutoSelectAltKeys() override {}
    void GetKeyLabel(int32_t, WSTRING&, bool&) override {}
    void GetKeyAltLabel(int32_t, WSTRING&, bool&) override {}
    void RegisterKeyButton(DYNAMIC_OBJECT*) override {}
    void UnregisterKeyButton(DYNAMIC_OBJECT*) override {}
    void RefreshCandidateLayer() override {}
    void ClearModifiersExceptAlt() override {}
    void SetModifier(int32_t) override {}
    int32_t GetModifiers() override { return 0; }
    int32_t MapKeyCode(int32_t code) override { return code; }
    void ClosePanel() override {}
    void LoadPanelByType(int32_t, bool, bool) override {}
    void LoadPanelByName(const WSTRING&, bool, bool, bool) override {}
    void PressKey(int32_t) override {}
    void SoftKeyPressed(SOFT_KEY_PRESS&) override {}
    void SpecialKey(const WSTRING&) override {}
    void KeyChar(char16_t) override {}
    void ClearInput(const WSTRING&) override {}
    bool HasInputMethod() override { return false; }
    bool IsInputMethodOnDuty(int32_t, int32_t) override { return false; }
    bool HasPanel() override { return false; }
    void SetPhoneKeysAsLetters(bool) override {}
    bool GetPhoneKeysAsLetters() override { return false; }
    bool IsPhoneKeyCycling() override { return false; }
    bool IsComposing() override { return false; }
    DYNAMIC_OBJECT* GetTargetInput() override { return nullptr; }
    void SetTargetInput(DYNAMIC_OBJECT*) override {}
    void RefreshPanelKeys() override {}
    void SetSmartKeyModel(const char*) override {}
    bool UsesSmartKeyModel() override { return false; }
    void SetTrapKeys(bool) override {}
    bool GetTrapKeys() override { return false; }
};

class TIME_DOUBLE : public ITIME_MANAGER {
public:
    void GetUtc(DATETIMETYPE* out) override {
        out->date.Set(g_doubles.year, g_doubles.month, g_doubles.day);
        // The last argument, the part below a second, is fixed at 0, so results depend on the
        // record alone.
        out->time.Set(g_doubles.hour, g_doubles.minute, g_doubles.second, 0);
    }
    uint32_t GetTicks() override { return 0; }
    bool HasReliableUtc() override { return true; }
    void AddTimeProvider(TIME_PROVIDER*) override {}
    void RemoveTimeProvider(TIME_PROVIDER*) override {}
    void SetUtc(TIME_PROVIDER*, const DATETIMETYPE&) override {}
    int RequestUtc(TIME_PROVIDER*, int32_t) override { return 1; }
    void SortTimeProviders() override {}
};

// Notes each request and then lets the real factory serve it, so mounts still work on the device
// folder. The request is recorded first and therefore appears even if the creation fails.
class RECORDING_ROOTDIR_FACTORY : public ROOTDIR_FACTORY {
public:
    ROOTDIR* CreateOsRoot(const WSTRING& folder, bool readOnly, bool create, int32_t alternate) override {
        // Example: folder "/prog", read-only, without creation gives "/prog|ro|nocreate". The
        // alternate argument is passed on but not recorded.
        g_doubles.osRoots.push_back(Narrow(folder) + (readOnly ? "|ro" : "|rw") + (create ? "|create" : "|nocreate"));
        return ROOTDIR_FACTORY::CreateOsRoot(folder, readOnly, create, alternate);
    }
};

template <typename T>
class MAKER : public IMPL_FACTORY {
public:
    // A new object per call; the maker keeps no pointer to it.
    SERVICE_OBJECT* Create() override { return new T(); }
};

// The entry table below holds the addresses of these makers, so they have static storage and
// outlive each test's repository.
MAKER<ZEPHAL_DOUBLE> g_zephalMaker;
MAKER<SCHEDULE_DOUBLE> g_scheduleMaker;
MAKER<SOFTKEY_DOUBLE> g_softKeyMaker;
MAKER<TIME_DOUBLE> g_timeMaker;
MAKER<RECORDING_ROOTDIR_FACTORY> g_rootDirMaker;

const IMPL_ENTRY g_doubleEntries[] = {
    {&g_zephalMaker, &IZEPHAL::NAME(), "TEST_ZEPHAL", 0},
    {&g_scheduleMaker, &ISCHEDULE_CONTROLLER::NAME(), "TEST_SCHEDULE_CONTROLLER", 0},
    {&g_softKeyMaker, &ISOFTKEYMANAGER::NAME(), "TEST_SOFTKEYMANAGER", 0},
    {&g_timeMaker, &ITIME_MANAGER::NAME(), "TEST_TIME_MANAGER", 0},
    {&g_rootDirMaker, &IROOTDIR_FACTORY::NAME(), "TEST_ROOTDIR_FACTORY", 0},
};

}  // namespace

DOUBLES& Doubles() { return g_doubles; }

// Keeps the low byte of each 16-bit unit, so only characters below 256 survive: U+0141 would come
// out as "A" (0x41).
std::string Narrow(const WSTRING& text) {
    std::string result;
    for (int32_t i = 0; i < text.GetLength(); ++i) result.push_back(static_cast<char>(text.GetText()[i]));
    return result;
}

// Turns each byte into one 16-bit unit without decoding UTF-8, so test texts should be ASCII.
// Where char is signed, byte 0xE9 becomes 0xFFE9.
WSTRING Wide(const std::string& text) {
    std::u16string wide(text.begin(), text.end());
    return WSTRING::ConstructFromChars(wide.data(), static_cast<int32_t>(wide.size()));
}

void AppTest::SetUp() {
    // Assigned into the same object, so a reference obtained from Doubles() stays valid but sees
    // the defaults again.
    g_doubles = DOUBLES();
    platform::SetStorageCardFolders({});
    ASSERT_TRUE(platform::SetWritableFolder(writable_.path()));
    CreateRepository();
    const uint32_t count = sizeof(g_doubleEntries) / sizeof(g_doubleEntries[0]);
    repository_->RegisterImplementations(&executable_, g_doubleEntries, count);
    repository_->RegisterFactories(g_doubleEntries, count);
    // These three interfaces have a linked implementation too. It is taken out before the core
    // services are acquired, so that the double is the one found.
    repository_->RemoveImplementation("ISCHEDULE_CONTROLLER::NAME()", "SCHEDULE_CONTROLLER");
    repository_->RemoveImplementation("ITIME_MANAGER::NAME()", "TIME_MANAGER");
    repository_->RemoveImplementation("IROOTDIR_FACTORY::NAME()", "ROOTDIR_FACTORY");
    AcquireCoreServices();
    // An ASSERT that fails inside a called function returns from that function only. Without this
    // check the application would be built on missing services.
    if (HasFatalFailure()) return;
    // Comes last because the constructor already publishes models in the system model.
    app_ = new TEST_APPLICATION();
}

void AppTest::TearDown() {
    // The application goes before the repository, since its destructor takes its models out of the
    // system model. A null pointer is fine here: some tests delete the application themselves.
    delete app_;
    app_ = nullptr;
    DestroyRepository();
    // Card list and writable folder are set for the whole process and would otherwise carry over
    // into the next test.
    platform::SetStorageCardFolders({});
    platform::SetWritableFolder(std::string());
}

void AppTest::AddLayer(const std::string& text, int32_t id) { AddConfigText(text, id); }

std::string AppTest::AutoValue(const char* section, const char* key) {
    SETTINGS_STORE* layer = config_->GetLayer(ISYSCONFIG::LAYER_AUTOCONFIG);
    if (!layer) return "<none>";
    SETTINGS_STORE* node = layer->GetSubSection(Wide(section), false);
    WSTRING text;
    if (!node || !node->GetString(Wide(key), text)) return "<none>";
    return Narrow(text);
}

std::string AppTest::Value(const char* section, const char* key) {
    const WSTRING none = Wide("<none>");
    return Narrow(config_->GetString(Wide(section), Wide(key), none));
}

void AppTest::SetAuto(const char* section, const char* key, const std::string& value) {
    // The guard lives until the function returns, so the value is set while it is held.
    AUTOCONFIG_GUARD guard = config_->LockAutoConfig();
    guard.GetStore()->SetValue(Wide(section), Wide(key), Wide(value));
}

std::vector<int32_t> AppTest::Mounts(const char* root) {
    // Keyed by priority, so the result is ascending whatever the mount order was. Two cards at 100
    // and 101 give {100, 101}; a root without directories gives an empty list.
    std::map<int32_t, ROOTDIR*> directories;
    fileSystem_->GetRoot(root)->CollectDirectories(directories);
    std::vector<int32_t> priorities;
    for (const auto& entry : directories) priorities.push_back(entry.first);
    return priorities;
}

}  // namespace app_test
