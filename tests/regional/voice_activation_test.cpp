// Voice activation and switching: the compressor of the voice's kind,
// "select_voice", "select_def_voice_for_lang", the speech scheduler's
// refusal, the external configuration's voice LCID and "select_language"
// with the language's voice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/text_types.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysconfig.h"
#include "regional/regional_events.h"
#include "regional/regional_module.h"
#include "tests/regional/regional_packages_fixture.h"

namespace voice_activation_test {

namespace {

using regional_packages::External;
using regional_packages::Narrow;
using regional_packages::Recorded;
using regional_test::CompressorCalls;
using regional_test::Scheduler;

// Records VOICE_CHANGED_EVENT and LANGUAGE_CHANGED_EVENT while it lives.
class EVENTS {
public:
    // Each connection is kept in its own holder, so the two events can be dropped separately from
    // each other and from the server.
    EVENTS() {
        IEVENT_SERVER* server = GetGlobalEventServer();
        VOICE_CHANGED_EVENT::Connect(server, &voice_, NewCallback(this, &EVENTS::OnVoice), nullptr, 100);
        LANGUAGE_CHANGED_EVENT::Connect(server, &language_, NewCallback(this, &EVENTS::OnLanguage), nullptr, 100);
    }
    // The callbacks point at this object, so both connections are cut before its members go away.
    ~EVENTS() {
        voice_.Reset(0);
        language_.Reset(0);
    }
    // Holds the events in order of arrival, so a test can check both their number and their
    // sequence.
    std::vector<std::string> seen;

private:
    void OnVoice(const EMPTY_EVENT_PAYLOAD*) { seen.push_back("voice"); }
    void OnLanguage(const EMPTY_EVENT_PAYLOAD*) { seen.push_back("language"); }
    CALLBACK_HOLDER voice_;
    CALLBACK_HOLDER language_;
};

// Appended to the lines of a voice's info, it opens a section of its own. Its ratio of 4 is the
// last number in the expected "settings" calls.
const char* const COMPRESSOR = "[dynamiccompressor]\r\ncompressor=1\r\nratio=4\r\n";

class VoiceActivationTest : public regional_packages::PackagesTest {
protected:
    void SetUp() override {
        // The base fixture is set up first; the scheduler is then made available because the tests
        // read its calls and let it refuse voices.
        PackagesTest::SetUp();
        Scheduler().available = true;
    }
    // English with a recorded and a synthesized voice, German with one.
    void WriteSample() {
        WriteLanguage("de.zip", "german", 1031);
        WriteLanguage("en.zip", "english", 1033);
        // This voice has the language key "english" but the LCID 2057, while the language and the
        // other English voice have 1033. An entry of 2057 among the recorded LCIDs could therefore
        // only come from this voice.
        WriteVoice("a_en_rec.zip", {"en_rec", "english", 2057, "luavoice=1\r\n"});
        WriteVoice("b_en_tts.zip", {"en_tts", "english", 1033, "luavoice=1\r\nttsvoice=1\r\n"});
        WriteVoice("c_de.zip", {"de_rec", "german", 1031, "luavoice=1\r\n"});
    }
    // Tests look an index up by key, so they do not depend on the order in which the packages are
    // listed.
    int32_t Voice(const char* key) { return Module().FindVoiceByKey(CSTRING::ConstructCopy(key)); }
    std::string Current() {
        VOICE_RECORD* voice = Module().CurrentVoiceRecord();
        return voice ? ToStd(voice->GetKey()) : "<none>";
    }
    // The fall-back text tells a key that was never stored from one stored with some value.
    std::string Stored() {
        return Narrow(sysConfig_->GetString(WSTRING::ConstructLiteral(u"regional"), WSTRING::ConstructLiteral(u"voice_key"),
                                            WSTRING::ConstructLiteral(u"<unset>")));
    }
    // The three slots must be on the stack before CALL_ARGS can set them. Their order is the
    // command's: index, whether the index is a row, force. The result is 1 when a voice was
    // switched to and 0 when only the row moved or nothing happened.
    int32_t SelectVoice(int32_t index, bool isRow, int32_t force) {
        VARIANT_ARRAY stack;
        for (int i = 0; i < 3; ++i) stack.AddEmpty();
        CALL_ARGS args(&stack, 0, 3, -1);
        args.SetInt(0, index);
        args.SetBool(1, isRow);
        args.SetInt(2, force);
        return Call("select_voice", args);
    }
    // The index is always passed as a row here; only the third argument varies, which decides
    // whether the voice follows the language.
    int32_t SelectLanguage(int32_t index, bool withVoice) {
        VARIANT_ARRAY stack;
        for (int i = 0; i < 3; ++i) stack.AddEmpty();
        CALL_ARGS args(&stack, 0, 3, -1);
        args.SetInt(0, index);
        args.SetBool(1, true);
        args.SetBool(2, withVoice);
        return Call("select_language", args);
    }
    int32_t Call(const char* name, CALL_ARGS& args) {
        IMODEL* command = FindModel(MODEL_KIND_CALL, (std::string("regional.") + name).c_str());
        // The cast holds because the model was looked up by the call kind. A command that is not
        // found gives -99, which none of the expected results equals.
        return command ? static_cast<CALL_MODEL*>(command)->Invoke(args) : -99;
    }
    // The command's result is dropped, so callers check its effect instead.
    void NoArgs(const char* name) {
        VARIANT_ARRAY stack;
        CALL_ARGS args(&stack, 0, 0, -1);
        Call(name, args);
    }
};

TEST_F(VoiceActivationTest, TheCompressorOfTheVoicesKindIsSetAndAlwaysSwitched) {
    struct Case {
        const char* more;
        std::vector<std::string> calls;
    };
    const std::string tts = "luavoice=1\r\nttsvoice=1\r\n";
    const std::string recorded = "luavoice=1\r\n";
    // The first number in a call is the voice's kind, 0 for synthesized and 1 for recorded; the
    // second is the ratio or the on flag. Without a compressor section no settings are sent, but
    // the switch still is, so an earlier voice's "on" does not linger.
    const Case cases[] = {
        {"tts", {"settings 0 4", "enabled 0 1"}},
        {"recorded", {"settings 1 4", "enabled 1 1"}},
        {"recorded, off", {"enabled 1 0"}},
        {"tts, off", {"enabled 0 0"}},
    };
    for (const Case& c : cases) {
        const std::string name(c.more);
        // The label steers the case: a leading "tts" makes the voice synthesized, and "off"
        // anywhere leaves out the compressor section.
        const bool isTts = name.rfind("tts", 0) == 0;
        const bool on = name.find("off") == std::string::npos;
        // The distance from the start of the array is the case's index, so every case writes its
        // own archive, from v0.zip on.
        const std::string file = "v" + std::to_string(&c - cases) + ".zip";
        WriteVoice(file, {"key", "english", 1033, (isTts ? tts : recorded) + (on ? COMPRESSOR : "")});
        VOICE_RECORD record(FromStd(WidenLatin1("voice\\" + file)));
        CompressorCalls().clear();
        ASSERT_TRUE(Module().ActivateVoice(record)) << c.more;
        EXPECT_EQ(CompressorCalls(), c.calls) << c.more;
        EXPECT_TRUE(record.IsActive()) << c.more;
        // The package's "info.ini" can be reached through the application root only while the
        // voice is active.
        EXPECT_TRUE(AppHasFile("info.ini")) << c.more;
        // Active already: nothing is set again.
        CompressorCalls().clear();
        EXPECT_TRUE(Module().ActivateVoice(record));
        EXPECT_TRUE(CompressorCalls().empty());
        // Deactivated before the next case; otherwise its check for "info.ini" could be met by
        // this voice's file.
        record.Deactivate();
        EXPECT_FALSE(AppHasFile("info.ini")) << c.more;
    }
}

TEST_F(VoiceActivationTest, SelectVoiceMovesTheRowOrSwitchesStoresAndAnnounces) {
    WriteSample();
    // Set before loading, since the test later reads the voice LCIDs handed to the external
    // configuration.
    External().active = true;
    ASSERT_TRUE(Module().LoadLanguageAndVoice());
    // With no voice stored, loading prefers the synthesized English voice to the recorded one. It
    // does not store that choice, as the "<unset>" below shows.
    ASSERT_EQ(Current(), "en_tts");
    NoArgs("create_voices");
    const int32_t current = Module().GetCurrentVoiceIndex();
    // Loading may already have left entries, so both records are emptied and the lists below hold
    // only what "select_voice" causes.
    Scheduler().calls.clear();
    Recorded().voiceLcids.clear();
    EVENTS events;

    // Without force only the row moves.
    Module().GetVoiceList().SetCurrentIndex(-1);
    // The row was put to -1 first, so finding it at the current voice afterwards proves that the
    // call moved it.
    EXPECT_EQ(SelectVoice(current, false, 0), 0);
    EXPECT_EQ(Module().GetVoiceList().GetCurrentIndex(), current);
    EXPECT_TRUE(Scheduler().calls.empty());
    EXPECT_TRUE(events.seen.empty());
    EXPECT_EQ(Stored(), "<unset>");

    // Forced, the same voice is made current again and stored.
    EXPECT_EQ(SelectVoice(current, false, 1), 1);
    EXPECT_EQ(Scheduler().calls, (std::vector<std::string>{"use default voice\\b_en_tts.zip"}));
    EXPECT_EQ(Current(), "en_tts");
    EXPECT_TRUE(Module().CurrentVoiceRecord()->IsActive());
    EXPECT_EQ(Stored(), "en_tts");
    EXPECT_EQ(events.seen, (std::vector<std::string>{"voice"}));

    // Another voice by its row; the previous one is closed.
    const int32_t german = Voice("de_rec");
    // Force is not needed here, because the row names a voice other than the current one.
    EXPECT_EQ(SelectVoice(german, true, 0), 1);
    EXPECT_EQ(Current(), "de_rec");
    EXPECT_EQ(Stored(), "de_rec");
    EXPECT_FALSE(Module().GetVoice(current)->IsActive());
    EXPECT_FALSE(Module().GetVoice(current)->IsLoaded());
    // 1033 comes from the forced choice of the same voice and 1031 from this switch; moving the
    // row alone added nothing.
    EXPECT_EQ(Recorded().voiceLcids, (std::vector<int32_t>{1033, 1031}));

    // A refused voice brings the previous one back.
    Scheduler().refused = {"voice\\a_en_rec.zip"};
    // The result is 1 even though the wanted voice was refused, so a caller has to look at the
    // current voice to learn the outcome.
    EXPECT_EQ(SelectVoice(Voice("en_rec"), false, 1), 1);
    EXPECT_EQ(Current(), "de_rec");
    EXPECT_TRUE(Module().CurrentVoiceRecord()->IsActive());
    EXPECT_FALSE(Module().GetVoice(Voice("en_rec"))->IsActive());
    EXPECT_EQ(Stored(), "de_rec");
    // The third entry is the German voice being brought back. The refused voice's 2057 is missing,
    // so it was not reported.
    EXPECT_EQ(Recorded().voiceLcids, (std::vector<int32_t>{1033, 1031, 1031}));

    // Outside the list nothing happens.
    const std::vector<std::string> before = events.seen;
    // Only three voices exist, so 7 lies outside the list whether it is read as an index or as a
    // row, and force does not change that.
    EXPECT_EQ(SelectVoice(7, false, 1), 0);
    EXPECT_EQ(SelectVoice(7, true, 1), 0);
    EXPECT_EQ(Current(), "de_rec");
    EXPECT_EQ(events.seen, before);
}

TEST_F(VoiceActivationTest, TheDefaultVoiceOfTheLanguageMayBeAnnouncedTwice) {
    WriteSample();
    // The stored key makes loading choose the German voice, so the first case below starts from a
    // voice that does not belong to the language.
    AddConfig("[regional]\nvoice_key=de_rec\n");
    ASSERT_TRUE(Module().LoadLanguageAndVoice());
    ASSERT_EQ(Current(), "de_rec");
    struct Case {
        const char* refused;
        const char* voice;
        size_t events;
    };
    // The synthesized voice is the one wanted; refused, the recorded one is
    // switched to through "select_voice", which announces it as well.
    const Case cases[] = {
        {"voice\\b_en_tts.zip", "en_rec", 2},
        {"", "en_tts", 1},
        {"", "en_tts", 0},
    };
    // The cases build on each other and must stay in this order: from German to the recorded voice
    // with two events, then to the synthesized one with one, then the same request again with
    // none.
    for (const Case& c : cases) {
        Scheduler().refused.clear();
        if (*c.refused) Scheduler().refused.insert(c.refused);
        // A new recorder for each case keeps the events of the earlier ones out of its count.
        EVENTS events;
        NoArgs("select_def_voice_for_lang");
        EXPECT_EQ(Current(), c.voice) << c.refused;
        EXPECT_EQ(Stored(), c.voice) << c.refused;
        EXPECT_EQ(events.seen, std::vector<std::string>(c.events, "voice")) << c.refused;
    }
}

TEST_F(VoiceActivationTest, SelectLanguageWithItsVoiceSwitchesBothAndAnnouncesTheLanguageOnly) {
    WriteSample();
    External().active = true;
    ASSERT_TRUE(Module().LoadLanguageAndVoice());
    ASSERT_EQ(Current(), "en_tts");
    // Emptied after loading, so that the list below holds the LCID of the switch alone.
    Recorded().voiceLcids.clear();
    EVENTS events;
    const int32_t german = Module().FindLanguageByLcid(1031);
    // The voice is changed and stored as with "select_voice", yet no "voice" event follows;
    // listeners have to take the "language" event as covering both.
    EXPECT_EQ(SelectLanguage(german, true), 1);
    EXPECT_EQ(Current(), "de_rec");
    EXPECT_EQ(Stored(), "de_rec");
    EXPECT_EQ(events.seen, (std::vector<std::string>{"language"}));
    EXPECT_EQ(Recorded().voiceLcids, (std::vector<int32_t>{1031}));
    // Without the flag the voice stays.
    EXPECT_EQ(SelectLanguage(Module().FindLanguageByLcid(1033), false), 1);
    // Language and voice may differ from here on: English is selected while the German voice goes
    // on speaking.
    EXPECT_EQ(Current(), "de_rec");
    EXPECT_EQ(events.seen, (std::vector<std::string>{"language", "language"}));
}

}  // namespace

}  // namespace voice_activation_test
