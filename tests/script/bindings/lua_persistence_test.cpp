// Persistent script variables: PERSISTENT and its proxies, PERSISTENCE, the
// blobs stored through a persistence manager double, the save timer on the
// fake clock and the host's tear-down.
#include "basic/implementation_registry.h"
#include "basic/memory.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/repository_records.h"
#include "kvcore/implementation/thread_loop.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_set.h"
#include "script/bindings/lua_imp.h"
#include "script/bindings/lua_persistence.h"
#include "script/bindings/lua_value_types.h"
#include "script/engine/core/lua_state.h"
#include "tests/kvcore/thread_test_support.h"
#include "tests/script/bindings/script_results.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lua_persistence_test {
namespace {

using test_support::LOG_CAPTURE;
using Bytes = std::vector<uint8_t>;

// Runs a LUA_IMP host against an in-memory persistence manager and compares script results, stored
// bytes, log texts and the changed flag. Assignments through the PERSISTENT proxies set that flag;
// a timer tick, an explicit save or the host's tear-down writes the data as a blob, and the next
// Start loads it. The fixture holds the manager double across hosts, so destroying the host and
// calling Start again plays a restart. Time moves only through Elapse. SavePersistent is called in
// many tests merely to clear the flag before the step under test.
const char kFirstStart[] =
    "loading PERSISTENT FAILED (maybe no error, occurs also on first startup or when save has been deleted)";

// "LUAP01LE" followed by the bytes.
Bytes Blob(std::initializer_list<uint8_t> body) {
    Bytes bytes = {'L', 'U', 'A', 'P', '0', '1', 'L', 'E'};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// The persistence manager's double: files by name in memory; saves can be
// refused.
class FAKE_PERSISTENCE_MANAGER : public IPERSISTENCYMANAGER {
public:
    // Keeps the arguments of one SaveName call, so tests can check the options as well as the
    // bytes.
    struct SAVE {
        std::string name;
        int32_t twoCopies;
        uint32_t openFlags;
        int32_t attributes;
        bool addExtension;
    };

    int SaveName(const CSTRING& name, const void* data, uint32_t size, int32_t twoCopies, uint32_t openFlags,
                 int32_t attributes, bool addExtension) override {
        // Recorded before the refusal, so a refused attempt shows in saves too, while files keeps
        // its earlier content.
        saves.push_back(SAVE{name.GetText(), twoCopies, openFlags, attributes, addExtension});
        if (refuse) return 0;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        files[name.GetText()] = Bytes(bytes, bytes + size);
        return 1;
    }
    int LoadName(const CSTRING& name, void** data, uint32_t* size, int32_t, uint32_t, bool addExtension) override {
        *data = nullptr;
        *size = 0;
        const auto found = files.find(name.GetText());
        if (!addExtension || found == files.end()) return 0;
        *data = AllocMemory(found->second.size() + 1);
        // The block has one byte more than the file, so an empty file does not ask for zero bytes;
        // the reported size leaves that byte out. The double keeps no pointer to the block.
        std::memcpy(*data, found->second.data(), found->second.size());
        *size = static_cast<uint32_t>(found->second.size());
        return 1;
    }
    // The calls from here on answer failure or do nothing. A host that stored its data by one of
    // these routes would leave files and saves unchanged.
    int SaveFile(const CSTRING&, const WSTRING&, const void*, uint32_t, int32_t, uint32_t, int32_t) override { return 0; }
    int Save(const CSTRING&, const CSTRING&, const void*, uint32_t, int32_t, uint32_t, int32_t) override { return 0; }
    int Load(const CSTRING&, const CSTRING&, void**, uint32_t*, int32_t, uint32_t) override { return 0; }
    int LoadFile(const CSTRING&, const WSTRING&, void**, uint32_t*, int32_t, uint32_t) override { return 0; }
    int Delete(const CSTRING&, const CSTRING&, bool) override { return 0; }
    int DeleteFile(const CSTRING&, const WSTRING&) override { return 0; }
    int DeleteName(const CSTRING&, bool) override { return 0; }
    int Query() override { return 0; }
    intptr_t Pass(intptr_t value) override { return value; }
    FILE_STREAM* OpenStreamHere(const WSTRING&, int32_t, uint32_t, int32_t) override { return nullptr; }
    FILE_STREAM* OpenStream(const CSTRING&, const WSTRING&, int32_t, uint32_t, int32_t) override { return nullptr; }
    void RestartLazyWriter() override {}

    std::map<std::string, Bytes> files;
    std::vector<SAVE> saves;
    bool refuse = false;
};

// Outlives the repository's instances: the files survive a restart of the
// host and of the repository.
FAKE_PERSISTENCE_MANAGER* g_manager = nullptr;

class FAKE_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    // Each call replaces g_manager, so a second instance would leave the tests looking at the
    // wrong files. The ASSERT in SetUp compares it with the object the repository hands out.
    SERVICE_OBJECT* Create() override { return g_manager = new FAKE_PERSISTENCE_MANAGER(); }
};

// The test's thread is the main thread on the fake clock; the repository
// holds the manager double; the host is made by Start.
class LuaPersistence : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = new THREAD_SERVER;
        server_->Init();
        repository_ = new REPOSITORY(&executable_);
        // The double in place of the program's manager.
        repository_->RemoveImplementation(IPERSISTENCYMANAGER::NAME().text, "PERSISTENCYMANAGER_IMP");
        const IMPL_ENTRY entry{&factory_, &IPERSISTENCYMANAGER::NAME(), "FAKE_PERSISTENCE_MANAGER", 0};
        repository_->RegisterImplementations(&executable_, &entry, 1);
        repository_->RegisterFactories(&entry, 1);
        // The fixture holds the service from here until TearDown, so files saved by one host are
        // there for the next.
        manager_ = repository_->GetService(IPERSISTENCYMANAGER::NAME());
        ASSERT_EQ(manager_, g_manager);
    }
    void TearDown() override {
        // The host goes first: its tear-down still saves through the manager and removes its timer
        // from the main thread's loop. The repository and the thread server follow once nothing
        // uses them.
        host_.reset();
        repository_->ReleaseService(IPERSISTENCYMANAGER::NAME(), manager_);
        delete repository_;
        delete server_;
        g_manager = nullptr;
    }

    void Start() {
        // The new host is constructed before reset destroys an old one. A test that restarts has
        // to call host_.reset() first, or the new host would load before the old one has saved.
        // Between the two calls L points to a destroyed state.
        host_.reset(new LUA_IMP());
        L = host_->GetState();
    }
    LUA_PERSISTENCE& Persistence() { return *host_->GetPersistence(); }
    // Creates an empty entry for an unknown name, and LoadName would then find that file. Use it
    // to place or compare a file, not to ask whether one exists.
    Bytes& File(const std::string& name) { return g_manager->files[name]; }

    std::string Run(const std::string& source) { return RunScriptResults(*host_, source); }

    // Moves the fake clock on and runs the main thread's due timers (the
    // test's thread runs no loop).
    void Elapse(uint64_t ms) {
        // The clock moves in one jump and the queue runs once afterwards, at the new time.
        // Elapse(9999) followed by Elapse(1) therefore runs the timers at 9,999 ms and again at
        // exactly 10,000 ms.
        clock_.Advance(ms);
        TIMER_SET* timers = FrameTimers();
        TimerQueueRunDue(timers, &timers->GetFrameAlignedList(), clock_.Now());
    }
    TIMER_SET* FrameTimers() const { return server_->GetMainThread()->GetLoop()->GetTimers(); }

    thread_test::FAKE_CLOCK clock_{1000000};
    MODULE_RECORD executable_{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
    THREAD_SERVER* server_ = nullptr;
    REPOSITORY* repository_ = nullptr;
    // The registered entry holds this member's address. It outlives the repository, which TearDown
    // deletes before the fixture's members are destroyed.
    FAKE_MANAGER_FACTORY factory_;
    SERVICE_OBJECT* manager_ = nullptr;
    std::unique_ptr<LUA_IMP> host_;
    lua_State* L = nullptr;
};

TEST_F(LuaPersistence, AFirstStartSavesTheEmptyDataAtTheFirstTickAndTheNextStartLoadsIt) {
    {
        LOG_CAPTURE log("lua");
        Start();
        EXPECT_EQ(log.Count("lua", 3, kFirstStart), 1) << log.Dump();
        // The failed load leaves the flag set, which is why the first tick writes a file although
        // no script has assigned anything.
        EXPECT_TRUE(Persistence().IsChanged());
        Elapse(9999);
        EXPECT_TRUE(g_manager->saves.empty()) << "not before 10 seconds";
        Elapse(1);
        EXPECT_EQ(log.Count("lua", 3, "Lua PERSISTENT changed, saving"), 1) << log.Dump();
    }
    ASSERT_EQ(g_manager->saves.size(), 1u);
    const FAKE_PERSISTENCE_MANAGER::SAVE& save = g_manager->saves[0];
    EXPECT_EQ(save.name, "Lua__PERSISTENT_");
    EXPECT_EQ(save.twoCopies, 1);
    EXPECT_EQ(save.openFlags, 0u);
    EXPECT_EQ(save.attributes, -1);
    EXPECT_TRUE(save.addExtension);
    // 0x05 opens a table, and the two zero bytes are a nil key and a nil value, the pair that ends
    // it.
    EXPECT_EQ(File("Lua__PERSISTENT_"), Blob({0x05, 0x00, 0x00}));
    EXPECT_FALSE(Persistence().IsChanged());
    Elapse(10000);
    EXPECT_EQ(g_manager->saves.size(), 1u) << "nothing changed since";

    Run("PERSISTENT.volume = 5 PERSISTENT.list = {1, 'two', {x = true}}");
    // No tick has passed since the assignments, so it is the save in the host's tear-down that
    // brings them to the next start.
    host_.reset();
    LOG_CAPTURE log("lua");
    Start();
    EXPECT_EQ(log.Count("lua", 3, "PERSISTENT successfully loaded"), 1) << log.Dump();
    EXPECT_EQ(log.Count(kFirstStart), 0);
    EXPECT_FALSE(Persistence().IsChanged());
    EXPECT_EQ(Run("local l = PERSISTENT.list() return PERSISTENT.volume(), l[1], l[2], l[3].x"), "5,1,two,true");
}

TEST_F(LuaPersistence, ADataBlobThatHoldsNoValueCountsAsAFailedLoad) {
    // The blob reads without fault, but its value is nil, so it is treated like an absent file:
    // the message is logged, the flag is set and the tick writes an empty table.
    File("Lua__PERSISTENT_") = Blob({0x00});
    LOG_CAPTURE log("lua");
    Start();
    EXPECT_EQ(log.Count(kFirstStart), 1) << log.Dump();
    Elapse(10000);
    EXPECT_EQ(File("Lua__PERSISTENT_"), Blob({0x05, 0x00, 0x00}));
    // A value that is no table loads but leaves the data as it is.
    host_.reset();
    File("Lua__PERSISTENT_") = Blob({0x03, 0x07, 0x00, 0x00, 0x00});
    Start();
    // The blob holds the number 7. That counts as a successful load, so the flag stays clear, but
    // the root remains an empty table.
    EXPECT_FALSE(Persistence().IsChanged());
    EXPECT_EQ(Run("return next(PERSISTENT())"), "nil");
}

TEST_F(LuaPersistence, AssignmentsThroughAProxySetTheChangedFlagOnlyWhenTheyChangeSomething) {
    Start();
    struct STEP {
        const char* source;
        bool changes;
    };
    // The steps build on each other, so their order matters. The number 6 and the string '6'
    // differ by type, and 'ab\0x' counts as equal to the 'ab' already stored. Assigning a table or
    // a QWORD sets the flag even when it is the very value the member holds.
    const STEP steps[] = {
        {"PERSISTENT.volume = 5", true},
        {"PERSISTENT.volume = 5", false},
        {"PERSISTENT.volume = 6", true},
        {"PERSISTENT.volume = '6'", true},
        {"PERSISTENT.name = 'ab'", true},
        {"PERSISTENT.name = 'a' .. 'b'", false},
        {"PERSISTENT.name = 'ab\\0x'", false},
        {"PERSISTENT.wide = L'ab'", true},
        {"PERSISTENT.wide = L'a' .. L'b'", false},
        {"PERSISTENT.flag = false", true},
        {"PERSISTENT.flag = false", false},
        {"PERSISTENT.absent = nil", false},
        {"PERSISTENT.list = {}", true},
        {"PERSISTENT.list = PERSISTENT.list()", true},
        {"PERSISTENT.q = QWORD(1)", true},
        {"PERSISTENT.q = PERSISTENT.q()", true},
        {"PERSISTENT.list.x = 1", true},
        {"PERSISTENT.list.x = 1", false},
        {"PERSISTENT.volume = nil", true},
    };
    for (const STEP& step : steps) {
        // Clears the flag, so what is read below is the effect of this one step.
        ASSERT_TRUE(Persistence().SavePersistent());
        EXPECT_EQ(Run(step.source), "") << step.source;
        EXPECT_EQ(Persistence().IsChanged(), step.changes) << step.source;
    }
    EXPECT_EQ(Run("local t = PERSISTENT() return t.volume, t.name, t.flag, t.list.x"), "nil,ab,false,1");
}

TEST_F(LuaPersistence, CallingAProxyGivesItsValueOrStoresTheDefault) {
    Start();
    ASSERT_TRUE(Persistence().SavePersistent());
    // The first call finds no member, stores 7 and returns it; the second reads it back. With a
    // member present, as for y below, the argument is ignored and the flag stays clear.
    EXPECT_EQ(Run("return PERSISTENT.x(7), PERSISTENT.x()"), "7,7");
    EXPECT_TRUE(Persistence().IsChanged());
    ASSERT_TRUE(Persistence().SavePersistent());
    EXPECT_EQ(Run("PERSISTENT.y = 3 return 1"), "1");
    ASSERT_TRUE(Persistence().SavePersistent());
    EXPECT_EQ(Run("return PERSISTENT.y(9)"), "3");
    EXPECT_FALSE(Persistence().IsChanged());
    // select('#') counts the results, which tells one nil from no result at all.
    EXPECT_EQ(Run("return select('#', PERSISTENT.none())"), "1") << "an absent member without default gives nil";
    EXPECT_FALSE(Persistence().IsChanged());
    // A proxy as default or as assigned value stands for its value.
    EXPECT_EQ(Run("return PERSISTENT.z(PERSISTENT.y), type(PERSISTENT.z())"), "3,number");
    EXPECT_EQ(Run("PERSISTENT.w = PERSISTENT.y return type(PERSISTENT.w())"), "number");
    // A defaults proxy also stands for its table when it is assigned, so d becomes {k = 1}.
    EXPECT_EQ(Run("PERSISTENT.d = PERSISTENCE.setDefaults({k = 1}) return PERSISTENT.d().k"), "1");
}

TEST_F(LuaPersistence, ProxiesShowOneTextNeverEqualAndReadingThroughCreatesTables) {
    Start();
    const std::string text = "PERSISTENT object proxy (did you not forget () ?)";
    EXPECT_EQ(Run("return tostring(PERSISTENT.a)"), text);
    EXPECT_EQ(Run("return todebugstring(PERSISTENT.a)"), text);
    EXPECT_EQ(Run("return towstring(PERSISTENT.a) == towstring('" + text + "')"), "true");
    // Two reads of the same member do not compare equal, so values have to be compared after
    // calling the proxies. PERSISTENT itself is one object, as rawequal shows.
    EXPECT_EQ(Run("return PERSISTENT.a == PERSISTENT.a, rawequal(PERSISTENT, PERSISTENT)"), "false,true");
    EXPECT_EQ(Run("return PERSISTENT + 1, #PERSISTENT"), "nil,0") << "other operators are neutral";

    ASSERT_TRUE(Persistence().SavePersistent());
    // Reading b through PERSISTENT.a puts an empty table into a, but nothing under b, so next
    // finds no entry.
    EXPECT_EQ(Run("local b = PERSISTENT.a.b return type(PERSISTENT.a()), next(PERSISTENT.a())"), "table,nil");
    EXPECT_FALSE(Persistence().IsChanged()) << "a table made by reading does not count as a change";
    // Assignments under a member that holds no table are ignored.
    EXPECT_EQ(Run("PERSISTENT.n = 1 PERSISTENT.n.k = 2 return PERSISTENT.n(), PERSISTENT.n.k"), "1,nil");
}

TEST_F(LuaPersistence, AProxyKeepsTheTableItReadUntilItIsTakenAgain) {
    Start();
    // "old" stays bound to the first table, so its k = 1 goes to a table that is no longer part of
    // the data. "fresh" is taken after the second assignment and writes the 2 that is read back.
    EXPECT_EQ(Run("PERSISTENT.a = {} old = PERSISTENT.a PERSISTENT.a = {} old.k = 1 "
                  "local fresh = PERSISTENT.a fresh.k = 2 return PERSISTENT.a.k()"),
              "2");
    // One taken while its member was absent reads the member once it is there.
    EXPECT_EQ(Run("local p = PERSISTENT.later PERSISTENT.later = {k = 1} return p.k(), PERSISTENT.later.k()"), "1,1");
}

TEST_F(LuaPersistence, DefaultsFillAbsentEntriesWithoutMarkingThemChanged) {
    Start();
    Run("PERSISTENT.v = 1 PERSISTENT.sub = {k = 1}");
    ASSERT_TRUE(Persistence().SavePersistent());
    // v and sub.k exist and keep 1; w, sub.j and new.x are absent and get 3, 5 and 6, with the
    // table "new" made on the way. p receives the value behind the proxy, 1.
    EXPECT_EQ(Run("local d = PERSISTENCE.setDefaults(PERSISTENT()) "
                  "d.v = 2 d.w = 3 d.sub.k = 4 d.sub.j = 5 d.new.x = 6 d.p = PERSISTENT.v "
                  "local t = PERSISTENT() return t.v, t.w, t.sub.k, t.sub.j, t.new.x, t.p"),
              "1,3,1,5,6,1");
    EXPECT_FALSE(Persistence().IsChanged());
    EXPECT_EQ(Run("local d = PERSISTENCE.setDefaults({}) return select('#', d()), tostring(d) ~= nil"), "0,true");
    // Without a table to fill, setDefaults returns no value at all, not even nil.
    EXPECT_EQ(Run("return select('#', PERSISTENCE.setDefaults(1)), select('#', PERSISTENCE.setDefaults())"), "0,0");
}

TEST_F(LuaPersistence, SavedValuesHaveTheirExactBytes) {
    Start();
    struct CASE {
        const char* value;
        Bytes blob;
    };
    // A type byte comes first: 0x00 nil, 0x01 boolean, 0x03 number, 0x04 string, 0x05 table, 0x07
    // value type, 0x09 wide string. Numbers and counts are little-endian, so -2 is FE FF FF FF.
    // Wide strings count 16-bit units. Value types carry the length of their name, the name and
    // the payload: QWORD(258) is 0x0102, stored as 02 01 and six zero bytes, and the year 2024 is
    // 0x07E8, stored as E8 07.
    const CASE cases[] = {
        {"5", Blob({0x03, 0x05, 0x00, 0x00, 0x00})},
        {"-2", Blob({0x03, 0xFE, 0xFF, 0xFF, 0xFF})},
        {"nil", Blob({0x00})},
        {"true", Blob({0x01, 0x01})},
        {"'a\\0'", Blob({0x04, 0x02, 0x00, 0x00, 0x00, 'a', 0x00})},
        {"wstring.char(0x263a)", Blob({0x09, 0x01, 0x00, 0x00, 0x00, 0x3a, 0x26})},
        {"{7}", Blob({0x05, 0x03, 0x01, 0, 0, 0, 0x03, 0x07, 0, 0, 0, 0x00, 0x00})},
        {"GCOOR({lon = 1, lat = 2})",
         Blob({0x07, 0x05, 0, 0, 0, 'G', 'C', 'O', 'O', 'R', 0x02, 0, 0, 0, 0x01, 0, 0, 0})},
        {"QWORD(258)", Blob({0x07, 0x05, 0, 0, 0, 'Q', 'W', 'O', 'R', 'D', 0x02, 0x01, 0, 0, 0, 0, 0, 0})},
        {"TIMESPAN(-1)", Blob({0x07, 0x08, 0, 0, 0, 'T', 'I', 'M', 'E', 'S', 'P', 'A', 'N', 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0xFF})},
        {"DATETYPE({year = 2024, month = 3, day = 9})", Blob({0x07, 0x08, 0, 0, 0, 'D', 'A', 'T', 'E', 'T', 'Y', 'P', 'E', 9, 3, 0xE8, 0x07})},
    };
    ASSERT_TRUE(Persistence().SavePersistent());
    for (const CASE& c : cases) {
        // Removes the blob of the previous case, which could otherwise be taken for this one's.
        g_manager->files.clear();
        EXPECT_EQ(Run(std::string("return PERSISTENCE.save('n', ") + c.value + ")"), "true") << c.value;
        EXPECT_EQ(File("Lua_n"), c.blob) << c.value;
    }
    EXPECT_FALSE(Persistence().IsChanged()) << "named saves leave the changed flag alone";
}

TEST_F(LuaPersistence, AllValueTypesAndSharedTablesComeBack) {
    Start();
    // The table covers shared references in three forms: one table under two indices, the table as
    // both value and key of itself, and one QWORD under two names. A writer that followed the
    // cycle without noting visited tables would not end.
    EXPECT_EQ(Run("local shared = {1} local t = {n = -7, s = 'a\\0b', w = L'xy', b = false, shared, shared} "
                  "t.self = t t[t] = 'key' t.q = QWORD(-1) t.d = DOUBLE('2.5') t.tm = TIMETYPE({hour = 1, min = 2}) "
                  "t.dt = DATETIMETYPE({date = {year = 2020, month = 2, day = 29}, time = TIMETYPE(-1)}) "
                  "t.date = DATETYPE({year = 2021, month = 12, day = 31}) t.span = TIMESPAN(-90061001) t.pos = GCOOR({lon = -5, lat = 6}) "
                  "t.again = t.q "
                  "return PERSISTENCE.save('all', t)"),
              "true");
    EXPECT_EQ(Run("local t = PERSISTENCE.load('all') "
                  "return t.n, t.s == 'a\\0b', t.w == L'xy', t.b, t[1] == t[2], t[1][1], t.self == t, t[t]"),
              "-7,true,true,false,true,1,true,key");
    // Compares with the output of freshly made values, so the test does not depend on how these
    // types print. The rawequal results show that t.q and t.again come back as one object, apart
    // from t.d.
    EXPECT_EQ(Run("local t = PERSISTENCE.load('all') "
                  "return t.q, t.d, t.tm, t.span, t.pos.lon, t.pos.lat, "
                  "rawequal(t.q, t.again), rawequal(t.q, t.d)"),
              Run("local t = {q = QWORD(-1), d = DOUBLE('2.5'), tm = TIMETYPE({hour = 1, min = 2})} "
                  "return t.q, t.d, t.tm, TIMESPAN(-90061001), GCOOR({lon = -5, lat = 6}).lon, "
                  "GCOOR({lon = -5, lat = 6}).lat, true, false"));
    const LuaObject loaded = Persistence().LoadBlob(CSTRING::ConstructLiteral("all"));
    const LUA_VALUE_TYPES* types = host_->GetValueTypes();
    const DATETIMETYPE* stamp = types->AsDateTime(loaded.GetField("dt"));
    const DATETYPE* date = types->AsDate(loaded.GetField("date"));
    ASSERT_TRUE(stamp != nullptr && date != nullptr);
    EXPECT_EQ(stamp->date.GetPacked(), DATETYPE(2020, 2, 29).GetPacked());
    // TIMETYPE(-1) is one millisecond before midnight: 86,400,000 - 1 = 86,399,999.
    EXPECT_EQ(stamp->time.value, 86399999);
    EXPECT_EQ(date->GetPacked(), DATETYPE(2021, 12, 31).GetPacked());
    EXPECT_EQ(Run("return PERSISTENCE.load('missing'), select('#', PERSISTENCE.load()), select('#', PERSISTENCE.save('x'))"),
              "nil,0,0");
}

TEST_F(LuaPersistence, StoredTimesOfDayAreTakenIntoTheDay) {
    Start();
    // {TIMETYPE -1, DATETIMETYPE of 2 March 2020 at 86,400,005 ms}
    File("Lua_times") = Blob({0x05, 0x03, 0x01, 0, 0, 0, 0x07, 0x08, 0, 0, 0, 'T', 'I', 'M', 'E', 'T', 'Y', 'P', 'E',
                              0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x02, 0, 0, 0, 0x07, 0x0C, 0, 0, 0, 'D', 'A', 'T', 'E',
                              'T', 'I', 'M', 'E', 'T', 'Y', 'P', 'E', 0x02, 0x03, 0xE4, 0x07, 0x05, 0x5C, 0x26, 0x05,
                              0x00, 0x00});
    const LuaObject loaded = Persistence().LoadBlob(CSTRING::ConstructLiteral("times"));
    const LUA_VALUE_TYPES* types = host_->GetValueTypes();
    const TIMETYPE* time = types->AsTime(loaded.GetIndex(1));
    const DATETIMETYPE* stamp = types->AsDateTime(loaded.GetIndex(2));
    ASSERT_TRUE(time != nullptr && stamp != nullptr);
    // The stored -1 is wrapped round to the last millisecond of the day.
    EXPECT_EQ(time->value, 86399999);
    // 86,400,005 is one day and 5 ms. The whole day is dropped and not carried over: the date
    // stays 2 March.
    EXPECT_EQ(stamp->time.value, 5);
    EXPECT_EQ(stamp->date.GetPacked(), DATETYPE(2020, 3, 2).GetPacked());
}

TEST_F(LuaPersistence, NamesThatLeadOutOfTheManagersFolderAreRefused) {
    Start();
    g_manager->saves.clear();
    // The first two names climb above their starting folder, one with slashes and one with
    // backslashes; the third has a null byte inside. Names with an ordinary subfolder and a dot
    // are accepted below.
    for (const char* name : {"'a/../../x'", "'x\\\\..\\\\..\\\\y'", "'a\\0b'"}) {
        EXPECT_EQ(Run(std::string("return PERSISTENCE.save(") + name + ", 1), PERSISTENCE.load(" + name + ")"),
                  "false,nil")
            << name;
    }
    // The streamed text is evaluated only when the check fails, so saves[0] is not touched while
    // the list is empty.
    EXPECT_TRUE(g_manager->saves.empty()) << g_manager->saves[0].name;
    EXPECT_EQ(Run("return PERSISTENCE.save('sub/name.x', 1), PERSISTENCE.load('sub/name.x')"), "true,1");
}

TEST_F(LuaPersistence, ValuesThatCannotBeSavedAreRefused) {
    Start();
    // One value that cannot be stored refuses the whole save, whether it is the value itself, lies
    // deeper in a table or serves as a key. The manager is not called, so no partial blob reaches
    // it.
    for (const char* value : {"print", "function() end", "{1, {f = print}}", "{[print] = 1}", "PERSISTENT",
                              "PERSISTENCE.setDefaults({})"}) {
        g_manager->saves.clear();
        EXPECT_EQ(Run(std::string("return PERSISTENCE.save('n', ") + value + ")"), "false") << value;
        EXPECT_TRUE(g_manager->saves.empty()) << value;
    }
    // Tables nest at most 200 deep.
    EXPECT_EQ(Run("local function chain(n) local t = {} for i = 2, n do t = {t} end return t end "
                  "return PERSISTENCE.save('deep', chain(200)), PERSISTENCE.save('deeper', chain(201))"),
              "true,false");
    // 199 steps lead from the outermost of the 200 tables to the innermost, which is empty.
    EXPECT_EQ(Run("local t = PERSISTENCE.load('deep') for i = 2, 200 do t = t[1] end return type(t), next(t)"),
              "table,nil");
}

TEST_F(LuaPersistence, BlobsThatDoNotReadLoadNil) {
    Start();
    // Tables nested n deep, each the value of key 1 of the one around it.
    auto chain = [](int levels) {
        Bytes blob = Blob({});
        // Each outer level adds 0x05 and the number key 1, and the next table follows as its
        // value.
        for (int i = 1; i < levels; ++i) blob.insert(blob.end(), {0x05, 0x03, 0x01, 0, 0, 0});
        blob.push_back(0x05);
        // A table ends with two zero bytes, so the innermost and those around it need two each.
        // For 3 levels that makes two openings of six bytes, one 0x05 and six zeros.
        blob.insert(blob.end(), 2 * levels, 0x00);
        return blob;
    };
    File("Lua_deep") = chain(200);
    EXPECT_EQ(Run("return type(PERSISTENCE.load('deep'))"), "table");

    struct CASE {
        const char* what;
        Bytes blob;
    };
    // Apart from the first case, which reads as a plain nil, these are blobs the reader has to
    // reject: wrong or short magic, data that ends before its count is met, unknown types,
    // references without a matching object and nesting beyond 200. The type name 'qword' shows
    // that names are matched with their case.
    const CASE cases[] = {
        {"the magic and nil", Blob({0x00})},
        {"no magic", {'L', 'U', 'A', 'P', '0', '2', 'L', 'E', 0x03, 1, 0, 0, 0}},
        {"a short magic", {'L', 'U', 'A'}},
        {"nothing after the magic", Blob({})},
        {"a cut number", Blob({0x03, 0x05, 0x00, 0x00})},
        {"a cut table", Blob({0x05, 0x03, 0x01, 0, 0, 0})},
        {"a cut wide string", Blob({0x09, 0x02, 0, 0, 0, 'a', 0, 'b'})},
        {"a negative count", Blob({0x04, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"a count beyond the end", Blob({0x04, 0x05, 0, 0, 0, 'a'})},
        {"an unknown type byte", Blob({0x02, 0, 0, 0, 0})},
        {"a function's type byte", Blob({0x06})},
        {"an unknown type name", Blob({0x07, 0x05, 0, 0, 0, 'q', 'w', 'o', 'r', 'd', 1, 0, 0, 0, 0, 0, 0, 0})},
        {"a cut payload", Blob({0x07, 0x05, 0, 0, 0, 'G', 'C', 'O', 'O', 'R', 1, 0, 0, 0})},
        {"a reference to an unread number", Blob({0x05, 0x03, 0x01, 0, 0, 0, 0xFF, 0x01, 0, 0, 0, 0x00, 0x00})},
        {"a reference first", Blob({0xFF, 0x00, 0, 0, 0})},
        {"a nil key with a value", Blob({0x05, 0x00, 0x03, 0x01, 0, 0, 0, 0x00, 0x00})},
        {"201 levels", chain(201)},
    };
    for (const CASE& c : cases) {
        File("Lua_bad") = c.blob;
        EXPECT_EQ(Run("local v = PERSISTENCE.load('bad') return v == nil"), "true") << c.what;
    }
    // Bytes after the value do not matter; a nil value stores nothing.
    File("Lua_tail") = Blob({0x05, 0x03, 0x01, 0, 0, 0, 0x00, 0x00, 0x00, 0x42, 0xFF});
    // The entry with key 1 holds nil and adds nothing; the next two zero bytes end the table, and
    // 0x42 0xFF after it are not read.
    EXPECT_EQ(Run("local t = PERSISTENCE.load('tail') return type(t), next(t)"), "table,nil");
}

TEST_F(LuaPersistence, ARefusedSaveAnswersFalseAndKeepsTheFlag) {
    Start();
    Run("PERSISTENT.v = 1");
    g_manager->refuse = true;
    LOG_CAPTURE log("lua");
    // The flush is refused along with the saves. It must not empty the data before the manager has
    // accepted the empty table, or the value read below would be lost.
    EXPECT_EQ(Run("return PERSISTENT_save(), PERSISTENT_saveIfChanged(), PERSISTENT_flush(), "
                  "PERSISTENCE.save('n', 1)"),
              "false,false,false,false");
    EXPECT_TRUE(Persistence().IsChanged());
    EXPECT_EQ(Run("return PERSISTENT.v()"), "1") << "a refused flush keeps the data";
    Elapse(10000);
    EXPECT_EQ(log.Count("lua", 2, "saving PERSISTENT FAILED"), 1) << log.Dump();
    g_manager->refuse = false;
    Elapse(10000);
    EXPECT_FALSE(Persistence().IsChanged()) << "the next tick tries again";
    EXPECT_EQ(Run("return PERSISTENT_saveIfChanged()"), "true");
    // The refused PERSISTENT_saveIfChanged and the two ticks make three. The last call finds the
    // flag clear, answers true and saves nothing.
    EXPECT_EQ(log.Count("Lua PERSISTENT changed, saving"), 3) << log.Dump();
}

TEST_F(LuaPersistence, EntriesThatCannotBeSavedAreLeftOutOfThePersistentData) {
    Start();
    // t and a each hold a function further down and are dropped as a whole, not trimmed. "shared"
    // also hangs in the dropped a, yet b and c still have to come back as one and the same table.
    Run("PERSISTENT.f = print PERSISTENT.v = 1 PERSISTENT.t = {1, {g = print}} shared = {5} "
        "PERSISTENT.a = {shared, print} PERSISTENT.b = shared PERSISTENT.c = shared");
    LOG_CAPTURE log("lua");
    Elapse(10000);
    for (const char* key : {"f", "t", "a"}) {
        EXPECT_EQ(log.Count("lua", 2, std::string("PERSISTENT: entry '") + key + "' cannot be saved, skipped"), 1)
            << key << "\n" << log.Dump();
    }
    EXPECT_EQ(log.Count("saving PERSISTENT FAILED"), 0);
    EXPECT_FALSE(Persistence().IsChanged());
    // Skipping applies to the persistent data alone: the same table under a name of its own is
    // refused.
    EXPECT_EQ(Run("return PERSISTENCE.save('x', PERSISTENT())"), "false") << "a named save still refuses";
    EXPECT_EQ(Run("local t = PERSISTENCE.load('_PERSISTENT_') "
                  "return t.f, t.v, t.t, t.a, t.b[1], t.b == t.c"),
              "nil,1,nil,nil,5,true");
}

TEST_F(LuaPersistence, ShutDownSavesChangesMadeInsideTablesGotFromAProxy) {
    Start();
    Run("PERSISTENT.list = {1}");
    ASSERT_TRUE(Persistence().SavePersistent());
    Run("local l = PERSISTENT.list() l[2] = 5");
    // The assignment goes to the plain table that the call returned, past the proxy, so the flag
    // does not notice it. No tick would save it; the tear-down saves whether or not the flag is
    // set.
    EXPECT_FALSE(Persistence().IsChanged());
    host_.reset();
    Start();
    EXPECT_EQ(Run("local l = PERSISTENT.list() return l[1], l[2]"), "1,5");
}

TEST_F(LuaPersistence, FlushEmptiesThePersistentDataAndStoresAnEmptyTable) {
    Start();
    Run("PERSISTENT.v = 1 PERSISTENT.w = {2} keep = PERSISTENT.w");
    // The third result shows that the table is emptied in place. Scripts that hold the root table
    // therefore still hold the live one.
    EXPECT_EQ(Run("local data = PERSISTENT() return PERSISTENT_flush(), next(PERSISTENT()), data == PERSISTENT()"),
              "true,nil,true");
    EXPECT_EQ(File("Lua__PERSISTENT_"), Blob({0x05, 0x00, 0x00}));
    EXPECT_FALSE(Persistence().IsChanged());
    EXPECT_EQ(Run("PERSISTENT.x = 3 return PERSISTENT.x()"), "3") << "the root proxy still works";
}

TEST_F(LuaPersistence, DestroyingTheHostSavesFirstAndRemovesTheTimer) {
    Start();
    EXPECT_EQ(FrameTimers()->GetFrameAlignedList().count, 1u);
    Run("PERSISTENT.q = QWORD(7)");
    ASSERT_TRUE(Persistence().SavePersistent());
    // Writes into the root table behind the proxy, so the flag stays clear. With the files removed
    // below, the next start can find q2 only through the save at tear-down.
    Run("PERSISTENT().q2 = QWORD(8)");
    g_manager->files.clear();
    LOG_CAPTURE log("lua");
    host_.reset();
    // The order matters: the data is saved while the state still exists. The "changed, saving"
    // line is absent because the flag is clear.
    const std::vector<std::string> expected = {"Lua persistence shutdown started", "Trying to save PERSISTENT on shutdown",
                                               "saving PERSISTENT succeeded", "Lua persistence shutdown finished",
                                               "Lua state destroyed"};
    EXPECT_EQ(log.Texts(), expected);
    EXPECT_EQ(FrameTimers()->GetFrameAlignedList().count, 0u);
    // The value types were still there when the data was saved.
    Start();
    EXPECT_EQ(Run("return PERSISTENT.q(), PERSISTENT.q2()"), "7,8");
}

TEST_F(LuaPersistence, ProxiesHeldPastTheShutDownOnlyRaiseErrors) {
    Start();
    Run("held = PERSISTENT.a defaults = PERSISTENCE.setDefaults({})");
    Persistence().Shutdown();
    // The extra parentheses cut pcall to its first result, leaving three values. Reading,
    // assigning and calling each raise an error once the shut-down has taken the data away.
    EXPECT_EQ(Run("return (pcall(function() return held.b end)), (pcall(function() defaults.x = 1 end)), "
                  "(pcall(function() return held() end))"),
              "false,false,false");
    // The proxies are finalized after the shut-down here, so their "__gc" has to cope with that
    // too.
    EXPECT_EQ(Run("held = nil defaults = nil collectgarbage('collect') return 1"), "1");
}

TEST_F(LuaPersistence, ShutDownReportsAFailedSave) {
    Start();
    Run("PERSISTENT.v = 1");
    g_manager->refuse = true;
    LOG_CAPTURE log("lua");
    host_.reset();
    // The flag is set this time, so the shut-down logs this line as well, before the failure.
    EXPECT_EQ(log.Count("lua", 3, "Lua PERSISTENT changed, saving"), 1) << log.Dump();
    EXPECT_EQ(log.Count("lua", 3, "saving PERSISTENT FAILED"), 1) << log.Dump();
    EXPECT_EQ(log.Count("saving PERSISTENT succeeded"), 0);
}

// The handles of the state, counted.
size_t AttachedHandles(lua_State* L) {
    size_t count = 0;
    const LuaGlobalState* g = L->global;
    for (const LuaAttachedLink* link = g->handleHead.next; link != &g->handleTail; link = link->next) ++count;
    return count;
}

TEST_F(LuaPersistence, CollectedProxiesReleaseTheirHandles) {
    Start();
    EXPECT_EQ(PERSISTENCE_OBJECT_RECORD::Destruct(nullptr), nullptr);
    Run("PERSISTENT.t = {} collectgarbage('collect')");
    // Taken after a full collection, so no proxy waiting to be finalized is part of the baseline.
    const size_t before = AttachedHandles(L);
    Run("for i = 1, 50 do local p = PERSISTENT.t[i] local d = PERSISTENCE.setDefaults({}) end");
    // Each of the 50 rounds leaves at least three handles in proxies that nothing refers to any
    // more, which gives the 150.
    EXPECT_GE(AttachedHandles(L), before + 150);
    Run("collectgarbage('collect')");
    EXPECT_EQ(AttachedHandles(L), before);
    // "__gc" leaves everything but a proxy alone. Scripts cannot reach it:
    // the test hands it over.
    const LuaObject globals = LuaObject::Globals(L);
    LuaObject name;
    name.SetString(L, "proxy_gc");
    globals.RawSet(name, globals.RawGetField("PERSISTENT").GetMetatable().RawGetField("__gc"));
    // Calls the finalizer with no argument, a plain table, foreign userdata and two numbers. It
    // has to tell its own proxies apart and return nothing; releasing handles in a QWORD would
    // damage unrelated memory.
    EXPECT_EQ(Run("local gc = proxy_gc "
                  "return select('#', gc()), select('#', gc({})), select('#', gc(QWORD(1))), select('#', gc(1, 2))"),
              "0,0,0,0");
    EXPECT_EQ(Run("PERSISTENT.v = 2 return PERSISTENT.v()"), "2");
}

TEST_F(LuaPersistence, ScriptsCannotTakeTheReleaseOfTheHandlesAway) {
    Start();
    Run("PERSISTENT.t = {} collectgarbage('collect')");
    const size_t before = AttachedHandles(L);
    // A proxy collected without "__gc" would leave its handles linked in
    // freed memory.
    EXPECT_EQ(Run("local d = PERSISTENCE.setDefaults({}) "
                  "for _, p in ipairs({PERSISTENT, d}) do "
                  "  pcall(function() getmetatable(p).__gc = nil end) "
                  "  pcall(function() rawset(getmetatable(p), '__gc', function() end) end) "
                  "end "
                  "return getmetatable(PERSISTENT), getmetatable(d)"),
              "false,false");
    // The loop makes new proxies of both kinds after the attempts above. The count returns to the
    // baseline only if their finalizer is still in place.
    Run("for i = 1, 20 do local p = PERSISTENT.t[i] local d = PERSISTENCE.setDefaults({}) end "
        "collectgarbage('collect') collectgarbage('collect')");
    EXPECT_EQ(AttachedHandles(L), before);
    // Keeps a proxy across the shut-down, so that its metatable can be checked afterwards.
    EXPECT_EQ(Run("PERSISTENT.t.k = 1 held = PERSISTENT.t return PERSISTENT.t.k()"), "1");
    Persistence().Shutdown();
    EXPECT_EQ(Run("return getmetatable(held)"), "false") << "still hidden after the shut-down";
}

}  // namespace
}  // namespace lua_persistence_test
