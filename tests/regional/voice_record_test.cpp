// Voice package records: the keys of "info.ini" with their fall-backs, the
// speech-engine kind, the external content archives addressed by marker
// characters, the compressor settings, the package kinds and the record's
// states, and what the speech engines read through VOICE_PACKAGE.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basic/text_types.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "drivers/speech/external_content.h"
#include "drivers/speech/tts_prerecorded.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ifilesys.h"
#include "regional/voice_record.h"
#include "tests/regional/regional_test_support.h"
#include "tests/support/log_capture.h"

namespace voice_record_test {

namespace {

using regional_test::StoredZip;
using regional_test::Text;
using regional_test::Utf16Le;

using ENTRIES = std::vector<std::pair<std::string, std::string>>;

// An archive of archives as the external content of a voice.
std::string ExternalContent(const std::string& info = "[info]\r\nfile_type=zips_in_zip\r\n") {
    // The outer archive holds an "info.ini" naming its type and an inner archive with the spoken
    // file, so a reader has to pass through two levels. Tests hand in another info text to break
    // the first level only.
    return StoredZip({{"info.ini", info}, {"streets.zip", StoredZip({{"main.spx", "spoken"}})}});
}

// Takes over the stream and closes it on every path. A missing stream gives a text instead of a
// crash, so tests can compare for absence directly.
std::string ReadAll(FILE_STREAM* raw) {
    std::unique_ptr<FILE_STREAM> stream(raw);
    if (!stream) return "<none>";
    std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
    // An empty file skips the read, and a negative result counts as an error. A short read would
    // leave zero bytes at the end and so fail the comparison.
    if (!bytes.empty() && stream->Read(&bytes[0], static_cast<uint32_t>(bytes.size())) < 0) return "<error>";
    return bytes;
}

// A missing directory and a missing file give different texts, so a failed comparison shows which
// of the two was absent.
std::string Read(ROOTDIR* directory, const char* path) {
    if (!directory) return "<no directory>";
    return ReadAll(directory->Open(CSTRING::ConstructLiteral(path), OPEN_READ, OPEN_EXISTING_DISPOSITION));
}

class VoiceRecordTest : public regional_test::RegionalTest {
protected:
    // "<name>" below the content root: an archive with an "info.ini" of
    // that text (UTF-16) and more entries.
    void WriteVoice(const std::string& name, const std::u16string& info, ENTRIES more = {}) {
        // The list is taken by value, so putting "info.ini" in front does not touch the caller's
        // entries.
        more.insert(more.begin(), {"info.ini", Utf16Le(info, true)});
        WriteContent(name, StoredZip(more));
    }
    // A voice whose [info] holds the lines.
    std::unique_ptr<VOICE_RECORD> Voice(const std::u16string& lines, ENTRIES more = {}) {
        // Each voice gets a file name of its own. The first one in a test is v0.zip, a name that
        // some tests below spell out.
        const std::string name = "voice/v" + std::to_string(next_++) + ".zip";
        WriteVoice(name, u"[info]\r\n" + lines + u"\r\n", std::move(more));
        return Opened(name);
    }
    // The storage kind has to be set before loading, which looks for the package in that form. A
    // voice that fails to load is returned all the same, for the failure tests to examine.
    std::unique_ptr<VOICE_RECORD> Opened(const std::string& name, int32_t storage = VOICE_RECORD::STORAGE_ARCHIVE) {
        auto voice = std::make_unique<VOICE_RECORD>(FromStd(WidenLatin1(name)));
        voice->SetStorageType(storage);
        voice->EnsureLoaded();
        return voice;
    }
    FILESYS_ROOT* App() { return static_cast<IFILESYS*>(fileSystem_)->GetRoot("app"); }
    // Reads through the application root, where the path has to begin with the voice's own path;
    // Read on the content root takes the path inside the package.
    std::string ReadApp(const std::string& path) {
        return ReadAll(
            App()->Open(CSTRING::ConstructCopy(path.c_str()), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
    }

    // The test framework builds a new fixture for each test, so the count starts from 0 every
    // time.
    int next_ = 0;
};

TEST_F(VoiceRecordTest, EngineKind) {
    struct Case {
        const char* what;
        std::u16string lines;
        int32_t kind;
        std::u16string langName;
    };
    // The engine text counts only together with ttsvoice=1: "svox" alone gives 0, with the flag 5.
    // A text that is not known gives -1, and a different case is enough for that. The special
    // Loquendo 7 name wins over the plain one only for kind 1 and only when it is not empty.
    const Case cases[] = {
        {"svox without ttsvoice", u"tts_engine=svox", 0, u""},
        {"svox", u"tts_engine=svox\r\nttsvoice=1", 5, u""},
        {"last of the table", u"tts_engine=dulp\r\nttsvoice=1", 13, u""},
        {"unknown text", u"tts_engine=robot\r\nttsvoice=1", -1, u""},
        {"texts compare exactly", u"tts_engine=Svox\r\nttsvoice=1", -1, u""},
        {"no engine", u"ttsvoice=1", 0, u""},
        {"loquendo 7 name", u"tts_engine=loquendo_7\r\nttsvoice=1\r\ntts_langname=de\r\ntts_langname_loq7=German",
         1, u"German"},
        {"empty loquendo 7 name", u"tts_engine=loquendo_7\r\nttsvoice=1\r\ntts_langname=de\r\ntts_langname_loq7=", 1,
         u"de"},
        {"other kinds ignore it", u"tts_engine=loquendo\r\nttsvoice=1\r\ntts_langname=de\r\ntts_langname_loq7=German",
         2, u"de"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<VOICE_RECORD> voice = Voice(c.lines);
        // An engine text that is not known does not spoil the package: the voice stays valid with
        // the kind -1.
        ASSERT_TRUE(voice->IsValid());
        EXPECT_EQ(voice->GetEngineKind(), c.kind);
        EXPECT_EQ(Text(voice->GetTtsLanguageName()), c.langName);
    }
    // Without an engine key the text falls back to "prerec", even for a voice flagged as
    // synthesized.
    EXPECT_EQ(ToStd(Voice(u"ttsvoice=1")->GetEngineText()), "prerec");
}

TEST_F(VoiceRecordTest, LanguageNamesAreSplitAtCommasAndUpperCased) {
    struct Case {
        std::u16string value;
        std::vector<std::string> names;
    };
    // Empty pieces at the start and in the middle are kept, but a comma at the end adds none:
    // "a,,b," gives three names, the second one empty. An empty value gives no names at all.
    const Case cases[] = {
        {u"de,en_us", {"DE", "EN_US"}},
        {u"a,,b,", {"A", "", "B"}},
        {u",x", {"", "X"}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<VOICE_RECORD> voice = Voice(u"tts_multilangnames=" + c.value);
        std::vector<std::string> names;
        for (const CSTRING& name : voice->GetTtsMultiLanguageNames()) names.push_back(ToStd(name));
        EXPECT_EQ(names, c.names) << std::string(c.value.begin(), c.value.end());
    }
}

TEST_F(VoiceRecordTest, NamesFallBackToTheLanguageKey) {
    struct Case {
        std::u16string lines;
        std::u16string personName;
        std::u16string langName;
    };
    // The person's name falls back from name to languagekey, the language's name from languagename
    // to name to languagekey. With only "deu" and "Deutsch" given, the person is "deu" and the
    // language "Deutsch".
    const Case cases[] = {
        {u"languagekey=deu", u"deu", u"deu"},
        {u"languagekey=deu\r\nname=Anna", u"Anna", u"Anna"},
        {u"languagekey=deu\r\nlanguagename=Deutsch", u"deu", u"Deutsch"},
        {u"name=Anna\r\nlanguagename=Deutsch", u"Anna", u"Deutsch"},
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<VOICE_RECORD> voice = Voice(c.lines + u"\r\nvoicekey=anna_de\r\nsex=female");
        EXPECT_EQ(Text(voice->GetPersonName()), c.personName);
        EXPECT_EQ(Text(voice->GetLanguageName()), c.langName);
        // The language comes first and the separator is always written, so a voice without names
        // is described by " - " alone.
        EXPECT_EQ(Text(voice->GetDescription()), c.langName + u" - " + c.personName);
        // The key of the person's name exists in every case, even when the package gives no name.
        EXPECT_NE(voice->GetPersonNameKey(), nullptr);
        EXPECT_EQ(ToStd(voice->GetKey()), "anna_de");
        EXPECT_EQ(ToStd(voice->GetSex()), "female");
    }
}

TEST_F(VoiceRecordTest, UnitSystems) {
    struct Case {
        std::u16string lines;
        uint32_t bits;
    };
    // The mask is 1 for mly, 2 for kmm and 4 for mlf. Only kmm is on by default, so empty lines
    // give 2, mly=1 gives 1 + 2 = 3, and kmm has to be set to 0 to reach 4 or 0.
    const Case cases[] = {
        {u"", 2},
        {u"unitssup_mly=1", 3},
        {u"unitssup_kmm=0\r\nunitssup_mlf=1", 4},
        {u"unitssup_kmm=0", 0},
        {u"unitssup_kmm=1\r\nunitssup_mly=1\r\nunitssup_mlf=1", 7},
    };
    for (const Case& c : cases) {
        std::unique_ptr<VOICE_RECORD> voice = Voice(c.lines);
        EXPECT_EQ(voice->GetUnitSystems(), c.bits);
        MODEL_NODE& members = voice->GetMembers();
        // The names stand in the order of their bits, since the loop uses one index for both.
        const char* names[] = {"unitssup_mly", "unitssup_kmm", "unitssup_mlf"};
        for (int bit = 0; bit < 3; ++bit) {
            // The last argument is the length of the name; all three have 12 characters, so one
            // number serves the loop.
            auto* member = static_cast<BOOL_VALUE_MODEL*>(members.GetMember(MODEL_KIND_BOOL, names[bit], 12));
            ASSERT_NE(member, nullptr);
            // The published members must agree with the mask: for 3 the first two are true and the
            // last is false.
            EXPECT_EQ(member->Get(), (c.bits >> bit & 1) != 0) << names[bit];
        }
    }
}

TEST_F(VoiceRecordTest, Prompts) {
    struct Case {
        std::u16string lines;
        std::u16string traffic;
        std::u16string recalculation;
        std::u16string tunnel;
    };
    // A traffic prompt comes from traffic_jam if given; with tmcsup=1 alone it is
    // "traffic_jam_ahead", otherwise empty. The recalculation prompt is never empty here, because
    // "recalc" stands in for a missing key.
    const Case cases[] = {
        {u"", u"", u"recalc", u""},
        {u"traffic_jam=stau", u"stau", u"recalc", u""},
        {u"tmcsup=1", u"traffic_jam_ahead", u"recalc", u""},
        {u"recalulate=again\r\nentering_tunnel=tunnel", u"", u"again", u"tunnel"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<VOICE_RECORD> voice = Voice(c.lines);
        EXPECT_EQ(Text(voice->GetPrompt(VOICE_PROMPT_TRAFFIC_JAM)), c.traffic);
        EXPECT_EQ(Text(voice->GetPrompt(VOICE_PROMPT_RECALCULATION)), c.recalculation);
        EXPECT_EQ(Text(voice->GetPrompt(VOICE_PROMPT_ENTERING_TUNNEL)), c.tunnel);
        // None of the cases sets this prompt, so the same default has to come back each time.
        EXPECT_EQ(Text(voice->GetPrompt(VOICE_PROMPT_GPS_DISCONNECTED)), u"gps_disconnected");
    }
}

TEST_F(VoiceRecordTest, NumbersAndTheirDefaults) {
    // An empty section still makes a loaded voice, and every value read from it is a default.
    std::unique_ptr<VOICE_RECORD> plain = Voice(u"");
    EXPECT_EQ(plain->GetSpeedBasedNowTiming(), 2);
    EXPECT_EQ(plain->GetCharInMs(), -1);
    EXPECT_EQ(plain->GetEngineSetting(0), 50);
    EXPECT_EQ(plain->GetEngineSetting(1), 16000);
    EXPECT_EQ(plain->GetLcid(), 1033);
    EXPECT_FALSE(plain->HasRandomVariants());

    // The values differ from the defaults so that a key that is not read shows up. The rate is
    // written in hexadecimal, and 0x20 has to come out as 32. For luavoice any such non-zero
    // number as 2 counts as set.
    std::unique_ptr<VOICE_RECORD> set = Voice(
        u"speed_based_now_timing=0\r\nchar_in_ms=70\r\ntts_rate=0x20\r\ntts_srate=22050\r\nlcid=1031\r\n"
        u"do_random=1\r\nluavoice=2\r\nuse_mapinfo=1\r\nroadnameparsing=3\r\nphoneme_lang=\x0144x");
    // A given 0 is kept and not mistaken for a missing key, which would give 2.
    EXPECT_EQ(set->GetSpeedBasedNowTiming(), 0);
    EXPECT_EQ(set->GetCharInMs(), 70);
    EXPECT_EQ(set->GetEngineSetting(0), 32);
    EXPECT_EQ(set->GetEngineSetting(1), 22050);
    // The numeric id is the voice's LCID.
    EXPECT_EQ(set->GetNumericId(), 1031);
    EXPECT_TRUE(set->HasRandomVariants());
    EXPECT_TRUE(set->IsLuaVoice());
    EXPECT_TRUE(set->UsesMapInfo());
    EXPECT_EQ(set->GetRoadNameParsing(), 3);
    // The text is narrowed by keeping the low byte of each character: U+0144 becomes 0x44, the
    // letter D, and the x stays.
    EXPECT_EQ(ToStd(set->GetPhonemeLanguage()), "Dx");
}

TEST_F(VoiceRecordTest, AVersionAboveOneMakesTheVoiceUnusable) {
    std::unique_ptr<VOICE_RECORD> two = Voice(u"version=2\r\nvoicekey=k");
    // The highest version accepted is 1. A voice above it is turned down as a whole, and asking
    // again with Load does not change that.
    EXPECT_FALSE(two->IsValid());
    EXPECT_FALSE(two->IsLoaded());
    EXPECT_FALSE(two->Load());
    std::unique_ptr<VOICE_RECORD> one = Voice(u"version=1\r\nvoicekey=k");
    EXPECT_TRUE(one->IsValid());
    EXPECT_TRUE(one->IsLoaded());
    EXPECT_TRUE(one->Load());
}

TEST_F(VoiceRecordTest, PublishesItsFifteenMembers) {
    std::unique_ptr<VOICE_RECORD> voice = Voice(u"voicekey=anna\r\nttsvoice=1");
    MODEL_NODE& members = voice->GetMembers();
    // The count and the names are checked separately: a member published without being listed
    // changes the count, and one listed without being published fails the lookup.
    EXPECT_EQ(members.GetChildCount(), 15);
    for (const char* name : VOICE_RECORD::MEMBER_NAMES) {
        // Looked up with kind 0 because the members are of different kinds, such as the flag
        // is_tts and a command.
        EXPECT_NE(members.GetMember(0, name, static_cast<int32_t>(std::string(name).size())), nullptr) << name;
    }
    EXPECT_EQ(members.GetMember(0, "path", 4), nullptr);
    auto* isTts = static_cast<BOOL_VALUE_MODEL*>(members.GetMember(MODEL_KIND_BOOL, "is_tts", 6));
    ASSERT_NE(isTts, nullptr);
    EXPECT_TRUE(isTts->Get());
}

TEST_F(VoiceRecordTest, ExternalContent) {
    // Each archive or file below is faulty in one respect only, so every case reaches the check it
    // is meant for.
    WriteContent("voice/speech.zip", ExternalContent());
    WriteContent("voice/other.zip", ExternalContent());
    WriteContent("voice/plain.txt", "no archive");
    WriteContent("voice/noinfo.zip", StoredZip({{"a.zip", StoredZip({{"x", "y"}})}}));
    WriteContent("voice/nosection.zip", ExternalContent("[other]\r\nfile_type=zips_in_zip\r\n"));
    WriteContent("voice/wrongtype.zip", ExternalContent("[info]\r\nfile_type=zip\r\n"));
    // A sound archive outside the voice's folder: the cases that point to it have to fail because
    // of their path, not their content.
    WriteContent("outside.zip", ExternalContent());
    struct Case {
        std::u16string lines;
        std::string message;  // empty: the entries are read
    };
    // A value is one marker character, a semicolon and a file name relative to the voice's folder.
    // Two marker characters, a missing or a third part, a step upwards, a leading backslash and a
    // drive are all turned down before the file is looked for. The last case shows that a number
    // may be left out without an error.
    const Case cases[] = {
        {u"external_content=\"x;speech.zip\"\r\nexternal_content2=\"x;other.zip\"",
         "voice info.ini error, marker character for \"external_content2\" is duplicated"},
        {u"external_content=\"xy;file\"", "voice info.ini error, value for \"external_content\" is invalid"},
        {u"external_content=\"speech.zip\"", "voice info.ini error, value for \"external_content\" is invalid"},
        {u"external_content=\"x;speech.zip;more\"", "voice info.ini error, value for \"external_content\" is invalid"},
        {u"external_content=\"x;..\\outside.zip\"", "voice info.ini error, value for \"external_content\" is invalid"},
        {u"external_content=\"x;\\outside.zip\"", "voice info.ini error, value for \"external_content\" is invalid"},
        {u"external_content=\"x;C:\\outside.zip\"", "voice info.ini error, value for \"external_content\" is invalid"},
        {u"external_content=\"x;missing.zip\"", "External content for voice is missing: \"voice\\missing.zip\""},
        {u"external_content=\"x;plain.txt\"", "Unable to open \"voice\\plain.txt\" as a zip file"},
        {u"external_content=\"x;noinfo.zip\"", "Unable to open info.ini in \"voice\\noinfo.zip\""},
        {u"external_content=\"x;nosection.zip\"", "Missing info section in info.ini in \"voice\\nosection.zip\""},
        {u"external_content=\"x;wrongtype.zip\"", "Missing or invalid file_type for \"voice\\wrongtype.zip\""},
        {u"external_content=\"x;speech.zip\"\r\nexternal_content2=\"y;other.zip\"", ""},
        {u"external_content=\"x;speech.zip\"\r\nexternal_content3=\"y;other.zip\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lines.begin(), c.lines.end()));
        // The capture has to stand before the voice is made, since the message is written while
        // the package loads.
        test_support::LOG_CAPTURE log("main");
        std::unique_ptr<VOICE_RECORD> voice = Voice(c.lines);
        if (c.message.empty()) {
            EXPECT_TRUE(voice->IsValid());
            // A voice that loads has to do so silently; a valid value that still logs something
            // fails here.
            EXPECT_EQ(log.Lines().size(), 0u) << log.Dump();
        } else {
            EXPECT_FALSE(voice->IsValid());
            // One bad external archive is enough to reject the whole voice, even if its own
            // package can be read.
            EXPECT_FALSE(voice->IsLoaded());
            EXPECT_EQ(log.Count("main", 1, c.message), 1) << log.Dump();
        }
    }
}

TEST_F(VoiceRecordTest, MarkersAddressTheirArchivesOfArchives) {
    WriteContent("voice/speech.zip", ExternalContent());
    WriteContent("voice/other.zip", ExternalContent());
    std::unique_ptr<VOICE_RECORD> voice =
        Voice(u"external_content=\"x;speech.zip\"\r\nexternal_content2=\"#;other.zip\"\r\nexternal_content4=\"z;other.zip\"");
    ASSERT_TRUE(voice->IsValid());
    // The entry numbered 4 is not taken up when 3 is missing, so "z" has no archive although its
    // file exists.
    EXPECT_EQ(Text(voice->GetMarkerCharacters()), u"x#");
    // The path goes through the inner archive by its name, as if it were a folder.
    EXPECT_EQ(Read(voice->GetExternalContent(u'x'), "streets.zip/main.spx"), "spoken");
    EXPECT_EQ(Read(voice->GetExternalContent(u'#'), "streets.zip/main.spx"), "spoken");
    EXPECT_EQ(voice->GetExternalContent(u'z'), nullptr);

    // 27 is the length of the command's name and has to change along with it.
    auto* command = static_cast<CALL_MODEL*>(
        voice->GetMembers().GetMember(MODEL_KIND_CALL, "get_external_content_marker", 27));
    ASSERT_NE(command, nullptr);
    // Positions past the last marker and below zero give an empty text, so a caller can count
    // upwards until nothing comes back.
    const std::pair<int32_t, std::u16string> calls[] = {{0, u"x"}, {1, u"#"}, {2, u""}, {-1, u""}};
    for (const auto& call : calls) {
        VARIANT_ARRAY stack;
        stack.AddEmpty();
        stack.AddEmpty();
        // The window covers two slots: the position goes in through the first, and the marker
        // comes back in the second.
        CALL_ARGS args(&stack, 0, 2, -1);
        args.SetInt(0, call.first);
        command->Invoke(args);
        WSTRING marker;
        // The result slot holds a text even when there is no marker, so an empty answer is not a
        // missing one.
        EXPECT_TRUE(args.GetWString(1, marker));
        EXPECT_EQ(Text(marker), call.second) << call.first;
    }
}

TEST_F(VoiceRecordTest, AFailedVoiceIsOpenedAgainWithItsEarlierContent) {
    WriteContent("voice/speech.zip", ExternalContent());
    // The first archive exists and the second does not, so loading stops after "x" has already
    // been taken up.
    WriteVoice("voice/later.zip",
               u"[info]\r\nexternal_content=\"x;speech.zip\"\r\nexternal_content2=\"y;second.zip\"\r\n");
    std::unique_ptr<VOICE_RECORD> voice = Opened("voice/later.zip");
    EXPECT_FALSE(voice->IsLoaded());
    WriteContent("voice/second.zip", ExternalContent());
    voice->EnsureLoaded();
    EXPECT_TRUE(voice->IsLoaded());
    // The marker "x" from the first attempt appears once and is not treated as a duplicate, which
    // would have made the second attempt fail.
    EXPECT_EQ(Text(voice->GetMarkerCharacters()), u"xy");
}

TEST_F(VoiceRecordTest, CompressorSettings) {
    struct Case {
        const char* what;
        std::u16string section;
        int32_t on;
        DYNAMIC_COMPRESSOR_SETTINGS expected;  // high-pass, threshold, ratio, gain, length
    };
    // The gain is in sixteenths, so gain=10 gives 160. With decibels and no gain key it makes up
    // for the reduction: 20 dB at a ratio of 8 is 20 * 7/8 = 17.5 dB, a factor of about 7.5, so
    // 119; 15 dB at 4 is 11.25 dB, so 58; a ratio of 1 needs none, so 16. A plain level or no
    // threshold leaves 144.
    const Case cases[] = {
        {"no section", u"", 0, {0, 24703, 8, 144, 512}},
        {"switched off", u"[dynamiccompressor]\r\ncompressor=0\r\nconfig=mid", 0, {0, 24703, 8, 144, 512}},
        {"preset in any case", u"[dynamiccompressor]\r\ncompressor=1\r\nconfig=Mid", 1, {0, 24740, 4, 58, 512}},
        {"high preset", u"[dynamiccompressor]\r\ncompressor=1\r\nconfig=HIGH\r\nlength=256\r\nhighpass_freq=200", 1,
         {200, 20644, 8, 135, 256}},
        {"unknown preset sets nothing", u"[dynamiccompressor]\r\ncompressor=1\r\nconfig=loud\r\nthrs=-15dB", 1,
         {0, 24703, 8, 144, 512}},
        {"decibels with a ratio", u"[dynamiccompressor]\r\ncompressor=1\r\nthrs=-15dB\r\nratio=4", 1,
         {0, 24739, 4, 58, 512}},
        {"decibels alone", u"[dynamiccompressor]\r\ncompressor=1\r\nthrs=-20dB", 1, {0, 20643, 8, 119, 512}},
        {"a level without gain", u"[dynamiccompressor]\r\ncompressor=1\r\nthrs=30000", 1, {0, 30000, 8, 144, 512}},
        {"a gain in sixteenths", u"[dynamiccompressor]\r\ncompressor=1\r\nthrs=-20dB\r\ngain=10", 1,
         {0, 20643, 8, 160, 512}},
        {"no threshold", u"[dynamiccompressor]\r\ncompressor=1\r\nratio=2", 1, {0, 24703, 2, 144, 512}},
        {"a ratio of 0 counts as 1", u"[dynamiccompressor]\r\ncompressor=1\r\nthrs=-20dB\r\nratio=0", 1,
         {0, 20643, 1, 16, 512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "voice/c" + std::to_string(next_++) + ".zip";
        // The section text follows the [info] lines and opens its own section, so the compressor
        // keys are not read as part of [info].
        WriteVoice(name, u"[info]\r\nvoicekey=k\r\n" + c.section + u"\r\n");
        std::unique_ptr<VOICE_RECORD> voice = Opened(name);
        ASSERT_TRUE(voice->IsValid());
        EXPECT_EQ(voice->GetCompressorOn(), c.on);
        // Settings are compared even when the compressor is off; they then have to be the
        // defaults, whatever preset the section names.
        const DYNAMIC_COMPRESSOR_SETTINGS& got = voice->GetCompressorSettings();
        EXPECT_EQ(got.highPassFrequency, c.expected.highPassFrequency);
        EXPECT_EQ(got.threshold, c.expected.threshold);
        EXPECT_EQ(got.ratio, c.expected.ratio);
        EXPECT_EQ(got.gain, c.expected.gain);
        EXPECT_EQ(got.windowLength, c.expected.windowLength);
    }
}

TEST_F(VoiceRecordTest, StorageKinds) {
    WriteVoice("voice/zipped.zip", u"[info]\r\nvoicekey=zipped\r\n");
    // The same kind of package as loose files: the folder takes the place of the archive, with
    // "info.ini" directly below it.
    device_.Write("/content/voice/folder/info.ini", Utf16Le(u"[info]\r\nvoicekey=folder\r\n", true));
    device_.Write("/content/voice/folder/config/random.txt", "words");
    AddConfig("[folders]\ncontent=\\content\n");
    struct Case {
        const char* path;
        int32_t storage;
        const char* key;  // null: not loaded
    };
    // The storage kinds are bits. With one bit a package of the other form is not found; with
    // both, either form loads. A path with ".." is turned down even though it leads to the same
    // folder.
    const Case cases[] = {
        {"voice/zipped.zip", VOICE_RECORD::STORAGE_ARCHIVE, "zipped"},
        {"voice/zipped.zip", VOICE_RECORD::STORAGE_FOLDER, nullptr},
        {"voice/folder", VOICE_RECORD::STORAGE_ARCHIVE, nullptr},
        {"voice/folder", VOICE_RECORD::STORAGE_FOLDER, "folder"},
        {"voice/folder", VOICE_RECORD::STORAGE_ARCHIVE | VOICE_RECORD::STORAGE_FOLDER, "folder"},
        {"voice/zipped.zip", VOICE_RECORD::STORAGE_ARCHIVE | VOICE_RECORD::STORAGE_FOLDER, "zipped"},
        {"voice/../voice/folder", VOICE_RECORD::STORAGE_FOLDER, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.storage));
        std::unique_ptr<VOICE_RECORD> voice = Opened(c.path, c.storage);
        EXPECT_EQ(voice->IsLoaded(), c.key != nullptr);
        // The key is compared only for cases that load; a null key marks the others.
        if (c.key) {
            EXPECT_EQ(ToStd(voice->GetKey()), c.key);
        }
    }
    std::unique_ptr<VOICE_RECORD> folder = Opened("voice/folder", VOICE_RECORD::STORAGE_FOLDER);
    // A folder's content root is read with the same inner path as an archive's, so callers need
    // not know which form they have.
    EXPECT_EQ(Read(folder->GetContentRoot(), "config/random.txt"), "words");
}

TEST_F(VoiceRecordTest, AMissingPackageIsTriedAgain) {
    std::unique_ptr<VOICE_RECORD> voice = Opened("voice/late.zip");
    EXPECT_FALSE(voice->IsLoaded());
    EXPECT_FALSE(voice->Load());
    // An archive without "info.ini" now lies at the path, so the second attempt gets further than
    // the first but still has to fail.
    WriteContent("voice/late.zip", StoredZip({{"readme.txt", "no info"}}));
    voice->EnsureLoaded();
    EXPECT_FALSE(voice->IsLoaded());
    // The file is replaced under the same name; the record has to open it anew instead of holding
    // on to the archive that failed.
    WriteVoice("voice/late.zip", u"[info]\r\nvoicekey=late\r\n");
    voice->EnsureLoaded();
    EXPECT_TRUE(voice->IsLoaded());
    EXPECT_EQ(ToStd(voice->GetKey()), "late");
}

TEST_F(VoiceRecordTest, TheSpeechEnginesReadThePackageWithoutItsMountPoint) {
    std::unique_ptr<VOICE_RECORD> voice = Voice(u"voicekey=k", {{"config/random.txt", "words"}});
    ASSERT_TRUE(voice->Load());
    // The id is the path as it was given, with forward slashes, and it is also the prefix under
    // which the package appears in the application root.
    EXPECT_EQ(Text(voice->GetIdText()), u"voice/v0.zip");
    EXPECT_EQ(ReadApp("voice/v0.zip/config/random.txt"), "words");
    // The same entry read the other way, through the package's own root and without the prefix.
    EXPECT_EQ(Read(voice->GetContentRoot(), "config/random.txt"), "words");
}

TEST_F(VoiceRecordTest, ThePrerecordedEngineSpeaksTheVoiceAndItsExternalContent) {
    // Adding 100 and cutting off the first digit gives a name of two digits: bucket 7 becomes
    // "107" and then "07". The engine looks for a word in the inner archive of its bucket, so the
    // name has to be computed from the word.
    const std::string bucket = std::to_string(100 + ExternalContentBucket(WSTRING::ConstructLiteral(u"main"))).substr(1);
    WriteContent("voice/streets.zip", StoredZip({{"info.ini", "[info]\r\nfile_type=zips_in_zip\r\n"},
                                                 {bucket + ".zip", StoredZip({{"main.spx", "spoken"}})}}));
    std::unique_ptr<VOICE_RECORD> voice = Voice(u"voicekey=k\r\nexternal_content=\"#;streets.zip\"",
                                                {{"audio/hello.wav", "RIFF"}});
    // Declared after the voice, so it is destroyed first and never outlives the package it was
    // handed.
    TTS_PRERECORDED engine;
    ASSERT_TRUE(engine.SetLanguageAndVoice(voice.get()));
    // "hello" is found as a recording in the package itself and "main" between the markers in the
    // external archive. One part that cannot be found makes the whole text unsayable, as "gone"
    // does below.
    EXPECT_TRUE(engine.IsSayable(WSTRING::ConstructLiteral(u"hello #main#")));
    EXPECT_FALSE(engine.IsSayable(WSTRING::ConstructLiteral(u"hello #gone#")));
}

TEST_F(VoiceRecordTest, DeactivateAndUnload) {
    WriteContent("voice/speech.zip", ExternalContent());
    std::unique_ptr<VOICE_RECORD> voice =
        Voice(u"voicekey=k\r\nname=Anna\r\nexternal_content=\"x;speech.zip\"", {{"config/random.txt", "words"}});
    ASSERT_TRUE(voice->IsValid());
    // The state is set by hand, because no module is there to activate the voice.
    voice->SetActive(true);
    // A replacement rule counts at once, so the check below needs no Flush.
    voice->GetTextRules().AddRule(TEXT_RULE_LIST::REPLACEMENT, WSTRING::ConstructLiteral(u"a"),
                                  WSTRING::ConstructLiteral(u"b"));
    ASSERT_EQ(voice->GetTextRules().GetRuleCount(), 1);

    // Takes away what belongs to being active: the text rules, the markers with their archives and
    // the view through the application root.
    voice->Deactivate();
    EXPECT_FALSE(voice->IsActive());
    EXPECT_EQ(voice->GetTextRules().GetRuleCount(), 0);
    EXPECT_EQ(Text(voice->GetMarkerCharacters()), u"");
    EXPECT_EQ(voice->GetExternalContent(u'x'), nullptr);
    EXPECT_EQ(ReadApp("voice/v0.zip/config/random.txt"), "<none>");
    // The package stays open for its own reads.
    EXPECT_TRUE(voice->IsLoaded());
    EXPECT_EQ(Read(voice->GetContentRoot(), "config/random.txt"), "words");

    voice->Unload();
    // After unloading the kind is -1 and not 0, because 0 is also the kind of a loaded voice
    // without speech synthesis.
    EXPECT_EQ(voice->GetEngineKind(), -1);
    EXPECT_FALSE(voice->IsLoaded());
    EXPECT_FALSE(voice->IsValid());
    EXPECT_EQ(Text(voice->GetPersonName()), u"");
    // Unlike Deactivate, Unload gives up the package as well, along with the values read from it.
    EXPECT_FALSE(voice->HasPackage());
}

}  // namespace

}  // namespace voice_record_test
