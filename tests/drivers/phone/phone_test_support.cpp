/*
 * Supplies the two doubles and the fixture behind the phone tests. Static registrations put both
 * factories into the implementation registry at load time, so the repository finds the doubles by
 * name like any driver. The provider double publishes its own address in an atomic global through
 * which tests reach it, and the volume double's factory answers null while its switch is off. The
 * fixture fetches the manager from the repository, feeds it provider notices through the global
 * event server and reads the results back from models looked up by path.
 */
#include "tests/drivers/phone/phone_test_support.h"

#include <atomic>
#include <cstring>

#include "basic/implementation_registry.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/value_models.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iphone_manager.h"
#include "kvcore/interface/sysmodel_lookup.h"

namespace phone_test {

namespace {

std::atomic<RECORDING_PHONE_PROVIDER*> g_provider{nullptr};
std::atomic<bool> g_volumeEnabled{false};

class PROVIDER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new RECORDING_PHONE_PROVIDER(); }
};
PROVIDER_FACTORY g_providerFactory;
// The manager looks for PHONE_PROVIDER_ plus the "driver" setting in upper case, so the setting
// "recording" selects this double.
IMPL_REGISTRATION g_providerRegistration(&g_providerFactory, &IPHONE_PROVIDER::NAME(), "PHONE_PROVIDER_RECORDING", 3);

class VOLUME_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return g_volumeEnabled ? new RECORDING_VOLUME_MANAGER() : nullptr; }
};
VOLUME_FACTORY g_volumeFactory;
IMPL_REGISTRATION g_volumeRegistration(&g_volumeFactory, &IOSVOLUME_MANAGER::NAME(), "TEST_OSVOLUME_MANAGER", 1);

}  // namespace

std::string Narrow(const WSTRING& text) {
    return std::string(text.ToNarrow().GetText());
}

RECORDING_PHONE_PROVIDER::RECORDING_PHONE_PROVIDER() {
    g_provider.store(this);
}

RECORDING_PHONE_PROVIDER::~RECORDING_PHONE_PROVIDER() {
    // The exchange clears the global only if it still holds this object, so destroying an older
    // provider leaves a newer one published. It needs a variable it may overwrite, hence the copy
    // of this.
    RECORDING_PHONE_PROVIDER* self = this;
    g_provider.compare_exchange_strong(self, nullptr);
}

RECORDING_PHONE_PROVIDER* RECORDING_PHONE_PROVIDER::Instance() {
    return g_provider.load();
}

bool RECORDING_PHONE_PROVIDER::SimulateIncomingMessage(const WSTRING& sender, const WSTRING& text) {
    calls.push_back("SimulateIncomingMessage:" + Narrow(sender) + "|" + Narrow(text));
    return true;
}

void RECORDING_PHONE_PROVIDER::Record(const char* name, const WSTRING& argument) {
    calls.push_back(std::string(name) + ":" + Narrow(argument));
}

std::atomic<int32_t> RECORDING_VOLUME_MANAGER::muted{0};
std::atomic<int32_t> RECORDING_VOLUME_MANAGER::volume{255};

void RECORDING_VOLUME_MANAGER::Enable(bool on) {
    g_volumeEnabled = on;
}

std::vector<std::string>& RECORDING_VOLUME_MANAGER::Calls() {
    // One list serves every instance and outlives each test, so a test can read it without holding
    // a volume manager, and SetUp has to empty it.
    static std::vector<std::string> calls;
    return calls;
}

void RECORDING_VOLUME_MANAGER::InCallPhoneStateOn(int32_t state) {
    Calls().push_back("InCallPhoneStateOn(" + std::to_string(state) + ")");
}

void RECORDING_VOLUME_MANAGER::SetVolume(int32_t volume) {
    Calls().push_back("SetVolume(" + std::to_string(volume) + ")");
}

void PhoneTest::SetUp() {
    MainLoopDirectorTest::SetUp();
    log_.reset();
    config_->Set(u"debug", u"log_1", u"test_capture:phone,sound_bgp,main:5");
    capture_.reset(new test_support::LOG_CAPTURE("phone,sound_bgp"));
    RECORDING_VOLUME_MANAGER::Enable(false);
    RECORDING_VOLUME_MANAGER::Calls().clear();
}

void PhoneTest::TearDown() {
    // The service goes back while repository_ is still usable, before the base class tears down.
    // The pointer stays null in a test that never called Manager().
    if (manager_ != nullptr) repository_->ReleaseService(IPHONE_MANAGER::NAME(), manager_);
    manager_ = nullptr;
    capture_.reset();
    MainLoopDirectorTest::TearDown();
    RECORDING_VOLUME_MANAGER::Enable(false);
}

IPHONE_MANAGER* PhoneTest::Manager() {
    if (manager_ == nullptr) manager_ = repository_->GetService(IPHONE_MANAGER::NAME());
    return static_cast<IPHONE_MANAGER*>(manager_);
}

void PhoneTest::Notify(int32_t id, const char* message, std::vector<int32_t> values,
                       std::vector<std::u16string> texts) {
    PHONE_EVENT_ARGS args;
    args.values = std::move(values);
    for (const std::u16string& text : texts) args.texts.push_back(WSTRING::ConstructCopy(text.c_str()));
    // The notice points to data and data points to args, all on this stack frame, so a listener
    // may use them only until Fire returns.
    const PHONE_EVENT_DATA data{CSTRING(), CSTRING::ConstructCopy(message), &args};
    const PHONE_PROVIDER_NOTICE notice{id, &data, nullptr};
    PHONE_PROVIDER_EVENT::Fire(PHONE_PROVIDER_EVENT::GetSignal(GetGlobalEventServer()), &notice);
}

IMODEL* PhoneTest::Model(int32_t kind, const char* path) {
    return GetSysModelLookup()->TryGetModel(kind, path, static_cast<int32_t>(std::strlen(path)), false, 0);
}

bool PhoneTest::Bool(const char* path) {
    // The cast gives null both for a missing model and for one of another type, so either fails
    // the expectation. The expectation does not stop the test, hence the fallback value below.
    auto* model = dynamic_cast<BOOL_VALUE_MODEL*>(Model(MODEL_KIND_BOOL, path));
    EXPECT_NE(model, nullptr) << path;
    return model != nullptr && model->Get();
}

int32_t PhoneTest::Int(const char* path) {
    auto* model = dynamic_cast<INT_VALUE_MODEL*>(Model(MODEL_KIND_INT, path));
    EXPECT_NE(model, nullptr) << path;
    return model != nullptr ? model->Get() : -12345;
}

std::string PhoneTest::WideText(const char* path) {
    auto* model = dynamic_cast<WSTRING_VALUE_MODEL*>(Model(MODEL_KIND_WSTRING, path));
    EXPECT_NE(model, nullptr) << path;
    return model != nullptr ? Narrow(model->Get()) : "?";
}

std::string PhoneTest::NarrowText(const char* path) {
    auto* model = dynamic_cast<CSTRING_VALUE_MODEL*>(Model(MODEL_KIND_CSTRING, path));
    EXPECT_NE(model, nullptr) << path;
    return model != nullptr ? std::string(model->Get().GetText()) : "?";
}

int32_t PhoneTest::Invoke(const char* path, std::vector<std::u16string> arguments) {
    auto* model = dynamic_cast<CALL_MODEL*>(Model(MODEL_KIND_CALL, path));
    EXPECT_NE(model, nullptr) << path;
    // -12345 stands apart from the 0 and 1 that the tests expect of commands.
    if (model == nullptr) return -12345;
    VARIANT_ARRAY stack;
    for (const std::u16string& argument : arguments) stack.AddEmpty()->SetWString(argument.c_str());
    CALL_ARGS args(&stack, 0, static_cast<int32_t>(arguments.size()), -1);
    return model->Invoke(args);
}

}  // namespace phone_test
