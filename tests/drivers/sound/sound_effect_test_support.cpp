/*
 * Stands in for the sound system and the external playback manager in the sound effect tests, and
 * writes what they see as lines into one journal, so a test can compare events in order. The
 * player keeps the completion of each sound until End runs it. The playback manager is made by a
 * registered factory, so tests reach it, and hand it a journal, through file-level pointers. Those
 * pointers own nothing: a journal has to outlive its use here. The state recorder adds
 * SOUND_STATE_EVENT lines to the same kind of journal.
 */
#include "tests/drivers/sound/sound_effect_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "basic/implementation_registry.h"
#include "basic/memory.h"
#include "basic/text_types.h"
#include "config/hierarchical_config.h"
#include "filesys/memory_image_stream.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ihierarchical_config_server.h"
#include "kvcore/interface/service_ref.h"
#include "tests/support/test_support.h"

namespace sound_effect_test {
namespace {

FAKE_PLAYBACK_MANAGER* g_manager = nullptr;
JOURNAL* g_journal = nullptr;

class MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new FAKE_PLAYBACK_MANAGER(); }
};
MANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IEXTERNAL_PLAYBACK_MANAGER::NAME(), "FAKE_EFFECT_PLAYBACK_MANAGER", 3);

// The one handle the fake gives out: an address the manager only compares.
int g_recordSlot = 0;
EBP_HANDLE* const g_record = reinterpret_cast<EBP_HANDLE*>(g_recordSlot);

// The byte count comes from the converted text, not from the wide one, since a character outside
// ASCII takes several bytes in UTF-8.
std::string Text(const WSTRING& text) {
    const CSTRING utf8 = WideToUtf8N(text.GetText(), text.GetLength());
    return std::string(utf8.GetText(), size_t(utf8.GetLength()));
}

class JOURNAL_DONE : public SOUND_SYSTEM::SOUND_DONE_CALLBACK {
public:
    JOURNAL_DONE(JOURNAL& journal, std::string name, int32_t* destroyed)
        : journal_(journal), name_(std::move(name)), destroyed_(destroyed) {}
    // Counting here and not in Invoke lets a test tell a callback that was only released from one
    // that ran. A null counter turns this off.
    ~JOURNAL_DONE() override {
        if (destroyed_) ++*destroyed_;
    }
    void Invoke() override { journal_.Add("done " + name_); }
    bool IsBoundTo(const void*) const override { return false; }

private:
    JOURNAL& journal_;
    std::string name_;
    int32_t* destroyed_;
};

}  // namespace

// Whole lines are compared, so "stop 1" does not count "stop 12".
int32_t JOURNAL::Count(const std::string& line) const {
    return int32_t(std::count(lines.begin(), lines.end(), line));
}

// Completions that were not ended are destroyed here without being invoked.
FAKE_EFFECT_PLAYER::~FAKE_EFFECT_PLAYER() = default;

WSTRING FAKE_EFFECT_PLAYER::GetEffectPath(const CSTRING& name) {
    const std::string path = "fx/" + std::string(name.GetText(), size_t(name.GetLength()));
    return Utf8ToWString(path.data(), int32_t(path.size()));
}

void FAKE_EFFECT_PLAYER::PlayFile(int32_t type, const WSTRING& name, const CSTRING& root, uint32_t flags,
                                  SOUND_SYSTEM::SOUND_DONE_CALLBACK* completion) {
    // The raw pointer becomes owned below. A null completion takes a slot too, so that an index
    // stays equal to the order of play.
    journal_.Add("play " + std::to_string(type) + " " + Text(name) + " " + root.GetText() + " " +
                 std::to_string(flags));
    completions_.emplace_back(completion);
}

void FAKE_EFFECT_PLAYER::StopType(int32_t type) { journal_.Add("stop " + std::to_string(type)); }

// The completion is moved out before it runs. That leaves null in its slot, which exposes a second
// End, and lets the callback start another sound although this may reallocate the vector.
void FAKE_EFFECT_PLAYER::End(size_t index) {
    ASSERT_LT(index, completions_.size());
    std::unique_ptr<SOUND_SYSTEM::SOUND_DONE_CALLBACK> completion = std::move(completions_[index]);
    ASSERT_TRUE(completion) << "sound " << index << " ended twice";
    completion->Invoke();
}

FAKE_PLAYBACK_MANAGER::FAKE_PLAYBACK_MANAGER() { g_manager = this; }

FAKE_PLAYBACK_MANAGER::~FAKE_PLAYBACK_MANAGER() {
    // An older manager destroyed after a newer one was made must not clear the newer one's
    // pointer.
    if (g_manager == this) g_manager = nullptr;
}

FAKE_PLAYBACK_MANAGER* FAKE_PLAYBACK_MANAGER::Get() { return g_manager; }

void FAKE_PLAYBACK_MANAGER::SetJournal(JOURNAL* journal) { g_journal = journal; }

void FAKE_PLAYBACK_MANAGER::RegisterChannel(EBP_CLIENT_HANDLE* handle, const CSTRING& name, bool isVoice) {
    channel = name.GetText();
    voice = isVoice;
    // Every registration gets the same record, so only this count tells several apart, while
    // channel and voice describe the latest.
    ++handles;
    *handle = EBP_CLIENT_HANDLE(this, g_record);
}

void FAKE_PLAYBACK_MANAGER::SetMuteRequest(const EBP_CLIENT_HANDLE& handle, bool on) {
    if (handle.GetRecord() != g_record) return;
    if (g_journal) g_journal->Add(on ? "mute" : "unmute");
}

void FAKE_PLAYBACK_MANAGER::SetMuteListener(const EBP_CLIENT_HANDLE& handle,
                                            std::unique_ptr<EBP_MUTE_LISTENER> listener) {
    if (handle.GetRecord() != g_record) return;
    if (g_journal) g_journal->Add(listener ? "listen" : "unlisten");
    // The new listener is told the present state at once, so one installed after Report(true)
    // still learns of the mute. A null listener just removes the old one.
    listener_ = std::move(listener);
    if (listener_) listener_->Invoke(muted);
}

void FAKE_PLAYBACK_MANAGER::Report(bool state) {
    // Set before the listener runs, so that IsMuted already agrees if the listener asks.
    muted = state;
    if (listener_) listener_->Invoke(state);
}

void FAKE_PLAYBACK_MANAGER::ReleaseHandle(EBP_HANDLE*) {
    --handles;
    listener_.reset();
}

void LoadMedia(IHIERARCHICAL_CONFIG_SERVER* server, const std::string& markup) {
    // A failed ASSERT leaves only this helper; the calling test continues.
    ASSERT_NE(server, nullptr);
    HIERARCHICAL_CONFIG* media = server->GetOrCreate(CSTRING::ConstructLiteral("media"));
    ASSERT_NE(media, nullptr);
    // Each char is widened on its own, so the markup has to be plain ASCII.
    const std::u16string text = u"<config>" + std::u16string(markup.begin(), markup.end()) + u"</config>";
    const std::string bytes = testing_support::Utf16Le(text, true);
    auto* data = static_cast<uint8_t*>(AllocMemory(bytes.size()));
    std::memcpy(data, bytes.data(), bytes.size());
    MEMORY_IMAGE_STREAM stream(data, int64_t(bytes.size()));
    media->Load(&stream);
}

STATE_RECORDER::STATE_RECORDER(JOURNAL& journal) : journal_(journal) {
    CALLBACK_HOLDER holder;
    SOUND_STATE_EVENT::Connect(GetGlobalEventServer(), &holder, NewCallback(this, &STATE_RECORDER::OnState),
                               &connections_, 100);
}

// The connected callback points at this object, so the connections are cleared before it goes.
STATE_RECORDER::~STATE_RECORDER() { connections_.Clear(2); }

void STATE_RECORDER::OnState(const SOUND_STATE* state) {
    journal_.Add("state " + std::to_string(state->state) + " " + state->source.GetText());
}

// The caller owns the result until it hands it on, for example to PlayFile.
SOUND_SYSTEM::SOUND_DONE_CALLBACK* NewDone(JOURNAL& journal, const std::string& name, int32_t* destroyed) {
    return new JOURNAL_DONE(journal, name, destroyed);
}

}  // namespace sound_effect_test
