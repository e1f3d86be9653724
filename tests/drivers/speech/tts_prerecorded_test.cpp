/*
 * Plays sentences through the prerecorded engine and checks which phrase files reach the fake
 * sound graph, in what order and with which flags. The fixture writes a small voice folder to the
 * fake device; Engine() sets that voice on the engine, and Speak() takes one sentence through a
 * controller from PrepareToSay() and Say() to its destruction. File contents name their source, so
 * a played content shows which file was chosen. Further tests cover stopping, random variants and
 * their cache, word replacement, external archives and the engine factory.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "drivers/speech/tts_prerecorded.h"
#include "tests/drivers/speech/speech_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

namespace speech_test {
namespace {

// Expected flags by a file's place in the sentence. Bit 0x40 is set in FIRST and ALONE, 0x80 in
// LAST and ALONE, and 0x10 in FIRST and MIDDLE, the two that have another file after them.
constexpr uint32_t FIRST = 0x53, MIDDLE = 0x13, LAST = 0x83, ALONE = 0xC3;

class TtsPrerecordedTest : public SpeechTest {
protected:
    // The words overlap in format on purpose: "turn" exists as ogg and wav, "left" as wav and spx,
    // "right" as spx alone. This lets the tests see which extension wins.
    void SetUp() override {
        SpeechTest::SetUp();
        Write("audio/turn.ogg", "ogg:turn");
        Write("audio/turn.wav", "wav:turn");
        Write("audio/left.wav", "wav:left");
        Write("audio/left.spx", "spx:left");
        Write("audio/right.spx", "spx:right");
        // The external content archives are real fixture files, copied under the names that the
        // voice folder is searched for.
        for (const char* archive : {"25.zip", "40.zip", "88.zip", "94.zip"}) {
            device_.Write(std::string("/voice/external/") + archive,
                          testing_support::ReadFile(testing_support::FixturePath(std::string("speech/external/") +
                                                                                 archive)));
        }
        voice_.reset(new FAKE_VOICE("/voice"));
    }
    void TearDown() override {
        voice_.reset();
        SpeechTest::TearDown();
    }

    void Write(const std::string& path, const std::string& bytes) { device_.Write("/voice/" + path, bytes); }

    // The prerecorded engine with the voice set.
    TTS_PRERECORDED* Engine() {
        ITTS_ENGINE* engine = Prerecorded();
        EXPECT_NE(engine, nullptr);
        EXPECT_TRUE(engine->SetLanguageAndVoice(voice_.get()));
        return static_cast<TTS_PRERECORDED*>(engine);
    }

    // Speaks the sentence through a controller until it is destroyed;
    // answers what the graph played for it.
    std::vector<FAKE_SOUND_GRAPH::PLAYED> Speak(ITTS_ENGINE* engine, const std::string& sentence) {
        // The graph keeps what it played over the whole test, so the count from before marks where
        // this sentence's files start.
        const size_t before = graph_->Played().size();
        TTS_CONTROLLER* controller = NewController(engine);
        // The id is taken while the controller lives. After WaitDestroyed() the pointer is dead,
        // and the id is the one way left to ask destroyed_ about it.
        const int32_t id = controller->GetId();
        controller->SetSayDoneFunctor(new COUNTING_FUNCTOR(&calls_, &functorsDestroyed_));
        controller->PrepareToSay(SPEECH_REQUEST(0, CSTRING(), Wide(sentence)));
        controller->Say();
        EXPECT_TRUE(WaitDestroyed(id)) << sentence;
        EXPECT_EQ(destroyed_.Count(id), 1);
        // A local copy, so that begin() and end() below belong to the same vector.
        const std::vector<FAKE_SOUND_GRAPH::PLAYED> played = graph_->Played();
        return std::vector<FAKE_SOUND_GRAPH::PLAYED>(played.begin() + long(before), played.end());
    }

    static std::vector<std::string> Contents(const std::vector<FAKE_SOUND_GRAPH::PLAYED>& played) {
        std::vector<std::string> contents;
        for (const auto& file : played) contents.push_back(file.content);
        return contents;
    }

    std::unique_ptr<FAKE_VOICE> voice_;
    // Both counters run over the whole test and are not reset by Speak(), so four sentences leave
    // calls_ at 4.
    std::atomic<int32_t> calls_{0};
    std::atomic<int32_t> functorsDestroyed_{0};
};

TEST_F(TtsPrerecordedTest, SentencePlaysItsPhraseFilesAndEndsOnTheSoundThread) {
    TTS_PRERECORDED* engine = Engine();
    TTS_CONTROLLER* controller = NewController(engine);
    const int32_t id = controller->GetId();
    EXPECT_TRUE(controller->IsPrerecorded());
    controller->SetSayDoneFunctor(new COUNTING_FUNCTOR(&calls_, &functorsDestroyed_));
    controller->PrepareToSay(SPEECH_REQUEST(0, CSTRING(), Wide("_ turn left")));
    // Preparing alone plays nothing; the files start with Say(). The "_" in the sentence leads to
    // no file, so two words give two files.
    EXPECT_EQ(graph_->Played().size(), 0u);
    controller->Say();
    ASSERT_TRUE(WaitDestroyed(id));
    const auto played = graph_->Played();
    ASSERT_EQ(played.size(), 2u);
    // .ogg before .wav before .spx.
    EXPECT_EQ(played[0].content, "ogg:turn");
    EXPECT_EQ(played[0].kind, SOUND_SYSTEM::SOUND_KIND_OGG_VORBIS);
    EXPECT_EQ(played[0].flags, FIRST);
    EXPECT_EQ(played[1].content, "wav:left");
    EXPECT_EQ(played[1].kind, SOUND_SYSTEM::SOUND_KIND_WAV);
    EXPECT_EQ(played[1].flags, LAST);
    EXPECT_EQ(calls_.load(), 1);
    // The functor was passed as a bare pointer and is deleted along with the controller's work,
    // once, after its single call.
    EXPECT_EQ(functorsDestroyed_.load(), 1);
    // The states come from the record kept at destruction, as the controller itself is gone. A
    // prerecorded sentence makes no bridge, so the bridge state is still 0.
    const TTS_CONTROLLER::STATES states = destroyed_.States(id);
    EXPECT_EQ(states.engine, 5);
    EXPECT_EQ(states.client, 6);
    EXPECT_EQ(states.bridge, 0);
    EXPECT_EQ(states.sound, 0);
    EXPECT_EQ(graph_->BridgesMade(), 0);
    // The last step, the engine's end seen on the main thread, destroyed it.
    EXPECT_EQ(destroyed_.Thread(id), "main");
}

TEST_F(TtsPrerecordedTest, FilesCarryTheirPlaceInTheSentenceAndMissingWordsAreSkipped) {
    TTS_PRERECORDED* engine = Engine();
    struct CASE {
        const char* sentence;
        std::vector<std::string> contents;
        std::vector<uint32_t> flags;
        // How many "file not found" errors the sentence should log, one for each word without a
        // file.
        int missing;
    };
    // Flags follow the files that are found, not the words. In "TURN  nowhere left" the middle
    // word has no file, so turn is FIRST and left is LAST, with no MIDDLE. The same case shows
    // that upper case still finds turn.ogg and that the double space does not count as another
    // missing word.
    const CASE cases[] = {
        {"turn", {"ogg:turn"}, {ALONE}, 0},
        {"turn right left", {"ogg:turn", "spx:right", "wav:left"}, {FIRST, MIDDLE, LAST}, 0},
        {"TURN  nowhere left", {"ogg:turn", "wav:left"}, {FIRST, LAST}, 1},
        {"nothing here", {}, {}, 2},
    };
    for (const CASE& c : cases) {
        // A new capture for each case keeps errors of earlier sentences out of the count.
        test_support::LOG_CAPTURE log("tts");
        const auto played = Speak(engine, c.sentence);
        EXPECT_EQ(Contents(played), c.contents) << c.sentence;
        std::vector<uint32_t> flags;
        for (const auto& file : played) flags.push_back(file.flags);
        EXPECT_EQ(flags, c.flags) << c.sentence;
        EXPECT_EQ(log.Count("tts", 1, "Prerecorded voice error, file not found: "), c.missing) << log.Dump();
    }
    // "nothing here" plays no file but still ends normally, so its done functor counts too: four
    // cases, four calls.
    EXPECT_EQ(calls_.load(), 4);
    test_support::LOG_CAPTURE log("tts");
    Speak(engine, "turn nowhere");
    EXPECT_EQ(log.Count("tts", 1, "Prerecorded voice error, file not found: \"nowhere\""), 1) << log.Dump();
}

TEST_F(TtsPrerecordedTest, StopBeforeSayReleasesTheEngineAndEndsTheController) {
    ITTS_ENGINE* engine = Engine();
    TTS_CONTROLLER* controller = NewController(engine);
    const int32_t id = controller->GetId();
    controller->SetSayDoneFunctor(new COUNTING_FUNCTOR(&calls_, &functorsDestroyed_));
    controller->PrepareToSay(SPEECH_REQUEST(0, CSTRING(), Wide("turn")));
    controller->Stop_ByTTSManager();
    // Checked without pumping or waiting: before Say() nothing is playing, so the stop ends the
    // controller within the call. The client is still told once that the sentence is done.
    EXPECT_EQ(destroyed_.Count(id), 1);
    EXPECT_EQ(calls_.load(), 1);
    EXPECT_EQ(graph_->Played().size(), 0u);
    const TTS_CONTROLLER::STATES states = destroyed_.States(id);
    EXPECT_EQ(states.engine, 5);
    EXPECT_EQ(states.client, 6);
}

TEST_F(TtsPrerecordedTest, StopWhileSayingStopsTheSpeechQueue) {
    ITTS_ENGINE* engine = Engine();
    // Held files do not finish, which keeps the controller alive over the pumping below, so the
    // stop arrives in the middle of the sentence.
    graph_->holdFiles = true;
    TTS_CONTROLLER* controller = NewController(engine);
    const int32_t id = controller->GetId();
    controller->SetSayDoneFunctor(new COUNTING_FUNCTOR(&calls_, &functorsDestroyed_));
    controller->PrepareToSay(SPEECH_REQUEST(0, CSTRING(), Wide("turn left")));
    controller->Say();
    PumpFor(20);
    EXPECT_EQ(destroyed_.Count(id), 0);
    controller->Stop_ByTTSManager();
    // The queue is stopped within the call, but the controller ends later, so its destruction has
    // to be waited for here, unlike in a stop before Say().
    EXPECT_EQ(graph_->Events(), (std::vector<std::string>{"stop 1"}));
    ASSERT_TRUE(WaitDestroyed(id));
    EXPECT_EQ(calls_.load(), 1);
}

// Numbered files form one group even when their formats differ: two ogg and one wav make three
// variants of "turn". The plain turn.ogg is not among those expected to play.
TEST_F(TtsPrerecordedTest, VariantsNeverRepeatTheOneJustPlayed) {
    Write("audio/turn__01.ogg", "ogg:turn 1");
    Write("audio/turn__02.ogg", "ogg:turn 2");
    Write("audio/turn__03.wav", "wav:turn 3");
    voice_->variants = true;
    TTS_PRERECORDED* engine = Engine();
    EXPECT_TRUE(engine->HasVariants());
    // A check plays nothing and leaves the last played variant alone.
    EXPECT_TRUE(engine->IsSayable(Wide("turn")));
    ASSERT_EQ(engine->GetVariants().GetEntries().size(), 1u);
    // -1 means that no variant has been played yet. IsSayable() must not change it, or a mere
    // check would affect the next choice.
    EXPECT_EQ(engine->GetVariants().GetEntries()[0].last, -1);
    std::string previous;
    std::set<std::string> seen;
    // Forty rounds make it very unlikely that a random choice leaves out one of the three. The
    // first round compares with an empty string, which no played content equals.
    for (int i = 0; i < 40; ++i) {
        const auto played = Speak(engine, "turn");
        ASSERT_EQ(played.size(), 1u);
        EXPECT_NE(played[0].content, previous) << "sentence " << i;
        previous = played[0].content;
        seen.insert(previous);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"ogg:turn 1", "ogg:turn 2", "wav:turn 3"}));
}

// With just two variants the choice is fixed and may repeat: turn__01 plays five times in a row.
// The rule against repeats is seen with three.
TEST_F(TtsPrerecordedTest, WithTwoVariantsTheFirstAlwaysPlays) {
    Write("audio/turn__01.ogg", "ogg:turn 1");
    Write("audio/turn__02.ogg", "ogg:turn 2");
    voice_->variants = true;
    TTS_PRERECORDED* engine = Engine();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Contents(Speak(engine, "turn")), (std::vector<std::string>{"ogg:turn 1"}));
}

TEST_F(TtsPrerecordedTest, VariantsCacheIsReadBackAndADamagedOneIsIgnored) {
    Write("audio/turn__01.ogg", "1");
    Write("audio/turn__02.ogg", "2");
    Write("audio/turn__03.ogg", "3");
    Write("audio/left__01.ogg", "1");
    voice_->variants = true;
    // Gives the number of variants known for a name, or 0 if the name has no entry.
    const auto count = [](TTS_PRERECORDED* engine, const char* name) {
        for (const auto& entry : engine->GetVariants().GetEntries()) {
            if (Narrow(entry.name) == name) return entry.count;
        }
        return 0;
    };
    // The first set-up scans and writes the entry.
    TTS_PRERECORDED* engine = Engine();
    EXPECT_EQ(count(engine, "turn"), 3);
    const std::string entry = "/cache/preloads/random_voice.prl";
    ASSERT_TRUE(device_.Exists(entry));
    const std::string stored = device_.Read(entry);

    // A new engine reads the entry, not the folder.
    device_.Write("/voice/audio/turn__03.ogg", "");
    // From here the folder and the cache disagree, which tells them apart: a count of 3 comes from
    // the stored entry, a count of 2 from a scan.
    std::remove(device_.Host("/voice/audio/turn__03.ogg").c_str());
    // Releases the held references, so that the old engine goes and Engine() has to make a new one
    // that loads afresh. The list is cleared because the next call would otherwise release the
    // same references again.
    const auto fresh = [&]() {
        for (ITTS_ENGINE* held : engines_) repository_->ReleaseService(ITTS_ENGINE::NAME(), held);
        engines_.clear();
        return Engine();
    };
    engine = fresh();
    EXPECT_EQ(count(engine, "turn"), 3);
    EXPECT_EQ(count(engine, "left"), 1);

    // A truncated entry, a stale checksum and another voice's key each lead
    // to a new scan.
    struct CASE {
        const char* what;
        std::string bytes;
        std::string description;
    };
    std::string stale = stored;
    // Flips one bit of the last byte and leaves the length as it was, so the size gives no hint of
    // the damage.
    stale[stale.size() - 1] = char(stale[stale.size() - 1] ^ 1);
    // The third case keeps the bytes intact and changes the voice description instead, so a valid
    // entry is refused because it belongs to another voice.
    const CASE cases[] = {
        {"truncated", stored.substr(0, stored.size() - 9), "English - Kate"},
        {"stale", stale, "English - Kate"},
        {"other voice", stored, "English - Kim"},
    };
    for (const CASE& c : cases) {
        device_.Write(entry, c.bytes);
        voice_->description = c.description;
        engine = fresh();
        EXPECT_EQ(count(engine, "turn"), 2) << c.what;
        EXPECT_TRUE(engine->HasVariants()) << c.what;
        // The scan wrote the entry again.
        device_.Write("/voice/audio/turn__03.ogg", "3");
        // The third file is back, so another scan would count 3. Getting 2 proves that this engine
        // read the entry written by the previous one.
        engine = fresh();
        EXPECT_EQ(count(engine, "turn"), 2) << c.what;
        // Puts the folder, the description and the entry back, so that the next case starts from
        // the same state.
        std::remove(device_.Host("/voice/audio/turn__03.ogg").c_str());
        voice_->description = "English - Kate";
        device_.Write(entry, stored);
    }
}

TEST_F(TtsPrerecordedTest, RandomWordsReplaceListedWords) {
    // Two of the four lines count. "Turn" has no "=" and "=x" has no word before it, so both are
    // passed over. The empty choice after the bar in the last line is not expected as a result.
    Write("config/random.txt", "left=left|to the left\r\nTurn\r\n=x\r\nRight=to the right|\r\n");
    TTS_PRERECORDED* engine = Engine();
    EXPECT_EQ(engine->GetRandomWords().GetCount(), 2u);
    std::set<std::string> results;
    // Repeated so that both choices for "left" turn up. One of them is the word itself, which is
    // why the unchanged sentence is a valid result.
    for (int i = 0; i < 60; ++i) {
        WSTRING text = Wide("Turn left.");
        EXPECT_EQ(engine->ReplaceRandomWords(&text), 0);
        results.insert(Narrow(text));
    }
    // Only the word is exchanged: the full stop stays, and "Turn" stays because it has no entry.
    EXPECT_EQ(results, (std::set<std::string>{"Turn left.", "Turn to the left."}));
    // The lookup ignores case, so the entry "Right" matches both spellings, and the replacement is
    // inserted as the table writes it. Commas and spaces are kept, even at the start.
    WSTRING text = Wide(", right, RIGHT");
    engine->ReplaceRandomWords(&text);
    EXPECT_EQ(Narrow(text), ", to the right, to the right");
}

TEST_F(TtsPrerecordedTest, SameVoiceReloadsNothing) {
    Write("config/random.txt", "left=to the left\n");
    TTS_PRERECORDED* engine = Engine();
    // The table changes on the device while the voice keeps its id. Setting the voice again
    // succeeds but keeps the table already loaded, so "left" still gives the old text.
    Write("config/random.txt", "left=port side\n");
    EXPECT_TRUE(engine->SetLanguageAndVoice(voice_.get()));
    WSTRING text = Wide("left");
    engine->ReplaceRandomWords(&text);
    EXPECT_EQ(Narrow(text), "to the left");
    // Another voice id reads the table again.
    voice_->id = "eng-kim";
    EXPECT_TRUE(engine->SetLanguageAndVoice(voice_.get()));
    text = Wide("left");
    engine->ReplaceRandomWords(&text);
    EXPECT_EQ(Narrow(text), "port side");
}

TEST_F(TtsPrerecordedTest, ExternalContentIsFoundInItsArchives) {
    TTS_PRERECORDED* engine = Engine();
    struct CASE {
        const char* sentence;
        std::vector<std::string> contents;
        const char* logged;
    };
    // Text between two # marks is looked up in the archives, and one phrase may play as several
    // files, as the second case shows. A phrase that is not found, or a mark that is not closed,
    // ends the sentence there: "left" is not played, whereas an ordinary missing word is just
    // skipped.
    const CASE cases[] = {
        {"turn #Main Street# left", {"ogg:turn", "ogg:Main Street", "wav:left"}, nullptr},
        {"#\xE6\x9D\xB1\xE4\xBA\xAC\xEF\xBC\x88\xE9\xA7\x85\xEF\xBC\x89#", {"wav:Tokyo", "spx:station"}, nullptr},
        {"#\xEF\xBC\xA1\xEF\xBD\x9E\xEF\xBC\xA2#", {"ogg:A-B macron"}, nullptr},
        {"turn #Main Street left",
         {"ogg:turn"},
         "Missing external content marker (word end). Sentence: turn #Main Street left"},
        {"turn #Nowhere# left",
         {"ogg:turn"},
         "Prerecorded voice error, phrase or parts not found in external content: \"Nowhere\""},
    };
    for (const CASE& c : cases) {
        test_support::LOG_CAPTURE log("tts");
        EXPECT_EQ(Contents(Speak(engine, c.sentence)), c.contents) << c.sentence;
        if (c.logged) {
            EXPECT_EQ(log.Count("tts", 1, c.logged), 1) << log.Dump();
        } else {
            EXPECT_EQ(log.Lines().size(), 0u) << log.Dump();
        }
        // Asked after the log checks, so that lines from this call cannot disturb them. A sentence
        // is sayable exactly when speaking it logged no error.
        EXPECT_EQ(engine->IsSayable(Wide(c.sentence)), c.logged == nullptr) << c.sentence;
    }
    // A marker without an archive silences the rest, without a word.
    voice_->hasExternal = false;
    test_support::LOG_CAPTURE log("tts");
    EXPECT_EQ(Contents(Speak(engine, "turn #Main Street# left")), (std::vector<std::string>{"ogg:turn"}));
    EXPECT_EQ(log.Lines().size(), 0u) << log.Dump();
}

TEST_F(TtsPrerecordedTest, FactoryMakesThePrerecordedEngineByKind) {
    // Set before the engine is made, so that the new engine reports it.
    Setting("voice", "assert_phrase_sayable", "1");
    ITTS_ENGINE* engine = Prerecorded();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(static_cast<TTS_PRERECORDED*>(engine)->AssertsPhraseSayable());
    WSTRING name;
    engine->GetEngineName(&name);
    EXPECT_EQ(Narrow(name), "Prerecorded TTS v1.0");
    EXPECT_EQ(engine->IsPrerecorded(), 1);
    std::map<uint32_t, WSTRING> names;
    engine->GetEngineNames(&names);
    EXPECT_EQ(Narrow(names[0]), "Prerecorded TTS v1.0");
    auto* factory = static_cast<ITTS_ENGINE_FACTORY*>(engineFactory_);
    // An unknown kind gives a null engine rather than a default one.
    EXPECT_EQ(factory->CreateEngine(CSTRING::ConstructLiteral("unknown")), nullptr);
    // The engine goes with its last reference.
    ITTS_ENGINE* second = Prerecorded();
    // The first reference is still held, so the second request returns the same object.
    EXPECT_EQ(second, engine);
}

}  // namespace
}  // namespace speech_test
