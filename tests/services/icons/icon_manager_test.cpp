/*
 * Drives an icon manager through direct registration, name and number lookups, databind commands,
 * folder scans and the blob it saves between starts. The helpers of IconManagerTest share one
 * service pointer, fetched on first use and given back before the base fixture shuts down. Tests
 * that read folders write their files and settings first and call Load afterwards, because Load
 * turns them into icons. IconCacheTest adds restarts and tells a scan from a blob read by whether
 * the icon list is filled. The last test needs no service and hands the blob writer a stream with
 * limited room.
 */
#include "services/icons/icon_manager.h"

#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/ilist_model.h"
#include "filesys/file_stream.h"
#include "kvcore/interface/iicon_manager.h"
#include "services/icons/icon_cache.h"
#include "tests/services/support/service_fixture.h"
#include "tests/support/log_capture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace services_test {
namespace icon_manager_test {
namespace {

CSTRING C(const std::string& text) { return Utf8(text); }

// Order matters here: an item's position becomes the variant number that GetIconEntry takes, so
// the second pair is variant 1. Duplicates are kept.
std::vector<ICON_ENTRY> Entries(const std::vector<std::pair<std::string, int32_t>>& items) {
    std::vector<ICON_ENTRY> entries;
    for (const auto& item : items) {
        ICON_ENTRY entry;
        entry.file = C(item.first);
        entry.phase = item.second;
        entries.push_back(entry);
    }
    return entries;
}

// GetText is read only for a non-empty string, so an empty name or file compares as "".
std::string Text(const CSTRING& text) { return text.GetLength() > 0 ? std::string(text.GetText()) : std::string(); }

// A failed lookup becomes "<null>", so it shows up as a text mismatch instead of a null
// dereference. An entry with file c.bmp and phase 2 reads "c.bmp 2".
std::string Describe(const ICON_ENTRY* entry) {
    return entry ? Text(entry->file) + " " + std::to_string(entry->phase) : "<null>";
}

class IconManagerTest : public ServiceTest {
protected:
    // The service goes back to the repository before the base class shuts down. Clearing the
    // pointer prevents a second release and makes the next Icons() call fetch the service again.
    void Shutdown() override {
        if (icons_) repository_->ReleaseService(IICON_MANAGER::NAME(), icons_);
        icons_ = nullptr;
        ServiceTest::Shutdown();
    }
    // Fetches the service once and keeps it, so the one GetService call is matched by the one
    // ReleaseService in Shutdown.
    ICON_MANAGER* Icons() {
        if (icons_ == nullptr) icons_ = static_cast<ICON_MANAGER*>(repository_->GetService(IICON_MANAGER::NAME()));
        return icons_;
    }
    // Returns what RegisterIcon answers: the icon's number, or -1 for an empty entry list. The
    // entry array lives only until this call returns.
    int32_t Register(const std::string& name, const std::vector<std::pair<std::string, int32_t>>& items) {
        const std::vector<ICON_ENTRY> entries = Entries(items);
        return Icons()->RegisterIcon(C(name), entries.data(), static_cast<int32_t>(entries.size()));
    }
    // The numbers in "icons".
    std::vector<int32_t> Listed() {
        std::vector<int32_t> numbers;
        ILIST_MODEL& list = Icons()->GetIconList();
        for (int32_t i = 0; i < list.GetSize(); ++i) {
            // The cast relies on the list holding INT_MODEL items, one icon number in each.
            numbers.push_back(static_cast<INT_MODEL*>(list.GetItemModel(i))->Get());
        }
        return numbers;
    }
    // Calls the command as the UI would, with one string argument. The tests also use it after
    // changing the uniqueness filter, since they read the new list only once the group has been
    // set again.
    void SetGroup(const std::string& group) {
        VARIANT_ARRAY stack;
        stack.AddEmpty();
        CALL_ARGS args(&stack, 0, 1, -1);
        args.SetWString(0, Wide(group));
        Icons()->GetCommand("set_current_icongroup")->Invoke(args);
    }
    int32_t RegisterCommand(const std::string& group, const std::string& name) {
        VARIANT_ARRAY stack;
        // The three slots must exist before the arguments are set: group, name, and the slot that
        // receives the number.
        for (int i = 0; i < 3; ++i) stack.AddEmpty();
        CALL_ARGS args(&stack, 0, 3, -1);
        args.SetWString(0, Wide(group));
        args.SetWString(1, Wide(name));
        // The result slot starts at 99, a number no icon has in the test that uses this, so an
        // answer of 99 would mean the command wrote nothing.
        args.SetInt(2, 99);
        Icons()->GetCommand("register_icon")->Invoke(args);
        int32_t index = 99;
        args.GetInt(2, index);
        return index;
    }
    // Slots 0 and 1 carry the icon number and variant, slots 2 and 3 receive the file and phase.
    // The quotes in the result make an empty file visible.
    std::string FileAndPhase(int32_t index, int32_t variant) {
        VARIANT_ARRAY stack;
        for (int i = 0; i < 4; ++i) stack.AddEmpty();
        CALL_ARGS args(&stack, 0, 4, -1);
        args.SetInt(0, index);
        args.SetInt(1, variant);
        // Both result slots are filled with wrong values first. An unknown icon must overwrite
        // them, giving "'' 0" rather than "'stale' 77".
        args.SetWString(2, Wide("stale"));
        args.SetInt(3, 77);
        Icons()->GetCommand("get_icon_file_and_phase")->Invoke(args);
        WSTRING file;
        int32_t phase = -1;
        args.GetWString(2, file);
        args.GetInt(3, phase);
        return "'" + Narrow(file) + "' " + std::to_string(phase);
    }

    // Null until the first Icons() call and again after Shutdown.
    ICON_MANAGER* icons_ = nullptr;
};

TEST_F(IconManagerTest, LookupsByNameAndNumber) {
    const int32_t day = Register("SYS/Day", {{"a.bmp", 0}, {"b.bmp", 1}, {"c.bmp", 2}});
    ASSERT_EQ(day, 0);
    // The name is stored in lower case, which explains which of the lookups below succeed with
    // "SYS/Day".
    EXPECT_EQ(Text(Icons()->GetIconName(day)), "sys/day");
    EXPECT_EQ(Icons()->GetIconIndex(C("SYS/Day")), day);
    // The raw and exact lookups compare the name as given, so upper case misses. The plain, wide
    // and group lookups fold the case first.
    EXPECT_EQ(Icons()->GetIconIndexRaw("SYS/Day"), -1);
    EXPECT_EQ(Icons()->GetIconIndexRaw("sys/day"), day);
    EXPECT_EQ(Icons()->GetIconIndexExact(C("SYS/Day")), -1);
    EXPECT_EQ(Icons()->GetIconIndexWide(Wide("Sys/DAY")), day);
    EXPECT_EQ(Icons()->GetIconIndexByGroup(Wide("SYS"), Wide("day")), day);

    // A variant past the end is clamped to the last entry: with three entries, variant 7 gives
    // position 2.
    EXPECT_EQ(Describe(Icons()->GetIconEntry(day, 7)), "c.bmp 2");
    EXPECT_EQ(Describe(Icons()->GetIconEntry(day, 1)), "b.bmp 1");
    EXPECT_EQ(Describe(Icons()->GetIconEntryByName(C("sys/day"), 0)), "a.bmp 0");
    EXPECT_EQ(Describe(Icons()->GetIconEntryByGroup(Wide("sys"), Wide("day"), 2)), "c.bmp 2");
    EXPECT_EQ(Narrow(Icons()->GetIconNamePart(day)), "day");
    EXPECT_EQ(Narrow(Icons()->GetIconGroupPart(day)), "sys");
    EXPECT_EQ(Narrow(Icons()->GetIconNameWide(day)), "sys/day");

    // Only number 0 exists at this point, so 1 is the first number past the end. The loop has to
    // run before "/x" is registered below, as that would add another icon.
    for (int32_t bad : {-1, 1, 65535}) {
        EXPECT_EQ(Icons()->GetIconEntry(bad, 0), nullptr) << bad;
        std::vector<ICON_ENTRY> out;
        EXPECT_FALSE(Icons()->GetIconEntries(bad, out)) << bad;
        EXPECT_TRUE(Icons()->GetIconName(bad).IsEmpty()) << bad;
        EXPECT_TRUE(Icons()->GetIconNamePart(bad).IsEmpty()) << bad;
    }
    std::vector<ICON_ENTRY> out;
    ASSERT_TRUE(Icons()->GetIconEntries(day, out));
    EXPECT_EQ(out.size(), 3u);
    // Name parts of names without a group.
    const int32_t bare = Register("/x", {{"x.bmp", 0}});
    EXPECT_TRUE(Icons()->GetIconGroupPart(bare).IsEmpty());
    EXPECT_EQ(Narrow(Icons()->GetIconNamePart(bare)), "x");
    // An icon without entries is refused.
    EXPECT_EQ(Register("none", {}), -1);
}

TEST_F(IconManagerTest, OverridesKeepFallbackEntriesAndRefuseOtherSizes) {
    test_support::LOG_CAPTURE log("power");
    const int32_t day = Register("sys/day", {{"a.bmp", 0}, {"b.bmp", 1}, {"c.bmp", 2}});
    // Both lists have three entries, so the icon is overridden in place and keeps its number. The
    // file name "fallback" keeps the old entry of that position, phase included: position 1 stays
    // "b.bmp 1" and the 9 is dropped.
    EXPECT_EQ(Register("sys/day", {{"x.bmp", 5}, {"fallback", 9}, {"z.bmp", 7}}), day);
    // The log line shows the new entries as they were passed, before the fallback is resolved.
    EXPECT_EQ(log.Count("power", 3,
                        "Overriding icon  sys/day [a.bmp 0] [b.bmp 1] [c.bmp 2]  with  sys/day [x.bmp 5] [fallback 9] "
                        "[z.bmp 7]"),
              1)
        << log.Dump();
    EXPECT_EQ(Describe(Icons()->GetIconEntry(day, 0)), "x.bmp 5");
    EXPECT_EQ(Describe(Icons()->GetIconEntry(day, 1)), "b.bmp 1");
    EXPECT_EQ(Describe(Icons()->GetIconEntry(day, 2)), "z.bmp 7");

    // Two entries against three: the override is refused and the old entries stay, yet the
    // existing number is still returned. The return value alone therefore doesn't tell whether an
    // override took effect.
    EXPECT_EQ(Register("SYS/DAY", {{"q.bmp", 1}, {"r.bmp", 2}}), day);
    EXPECT_EQ(log.Count("power", 1,
                        "Trying to override icon  sys/day [x.bmp 5] [b.bmp 1] [z.bmp 7]  with  sys/day [q.bmp 1] "
                        "[r.bmp 2]  but the sizes differ"),
              1)
        << log.Dump();
    EXPECT_EQ(Describe(Icons()->GetIconEntry(day, 0)), "x.bmp 5");

    // A new icon has no earlier entry to fall back to, so the entry is kept under the literal name
    // "fallback" and an error is logged. The log prints phases as unsigned 32-bit numbers, which
    // turns -1 into 4294967295.
    const int32_t night = Register("sys/night", {{"fallback", 0}, {"n.bmp", -1}});
    EXPECT_EQ(log.Count("power", 1, "Icon sys/night [fallback 0] [n.bmp 4294967295] has nothing to fallback to"), 1)
        << log.Dump();
    EXPECT_EQ(Describe(Icons()->GetIconEntry(night, 0)), "fallback 0");
    // The overrides of "sys/day" added no icon; only "sys/day" and "sys/night" count.
    EXPECT_EQ(Icons()->GetIconCount(), 2);
}

TEST_F(IconManagerTest, TheNameTableGrowsPastItsBucketsAndFindsEveryIcon) {
    EXPECT_EQ(Icons()->GetNameTable().GetBucketCount(), 193u);
    // Numbers are given out in order from 0. After 193 icons there is one per bucket on average,
    // and the table still keeps its size.
    for (int i = 0; i < 193; ++i) ASSERT_EQ(Register("g/icon" + std::to_string(i), {{"f.bmp", i}}), i);
    EXPECT_EQ(Icons()->GetNameTable().GetBucketCount(), 193u);
    // The 194th icon exceeds the bucket count and makes the table grow.
    EXPECT_EQ(Register("g/icon193", {{"f.bmp", 193}}), 193);
    EXPECT_EQ(Icons()->GetNameTable().GetBucketCount(), 389u);
    // Looks up old and new icons after the growth, since an entry left in the wrong bucket would
    // no longer be found.
    for (int i = 0; i < 194; ++i) EXPECT_EQ(Icons()->GetIconIndex(C("G/Icon" + std::to_string(i))), i) << i;
    // The hash of the table: h * 65599 + signed byte.
    EXPECT_EQ(ICON_NAME_TABLE::Hash("ab", 2), 97u * 65599u + 98u);
    // The byte 0xFF counts as -1, and 0 + (-1) wraps to 0xFFFFFFFF. An unsigned byte would give
    // 255 and a different bucket.
    EXPECT_EQ(ICON_NAME_TABLE::Hash("\xff", 1), 0xFFFFFFFFu);
}

TEST_F(IconManagerTest, FindOrAddIconWithPhase) {
    // The whole text becomes the icon's name, while its single entry takes the part after the
    // slash as the file: "grp/file.bmp" gives "file.bmp".
    const int32_t added = Icons()->FindOrAddIconWithPhase(C("grp/file.bmp"), 3);
    ASSERT_GE(added, 0);
    EXPECT_EQ(Describe(Icons()->GetIconEntry(added, 0)), "file.bmp 3");
    std::vector<ICON_ENTRY> entries;
    ASSERT_TRUE(Icons()->GetIconEntries(added, entries));
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(Icons()->FindOrAddIconWithPhase(C("GRP/File.bmp"), 3), added);
    EXPECT_EQ(Icons()->FindOrAddIconWithPhase(Wide("grp/file.bmp"), 3), added);
    // The name exists with phase 3, so asking for phase 4 fails. It neither overrides the entry
    // nor adds a second icon.
    EXPECT_EQ(Icons()->FindOrAddIconWithPhase(C("grp/file.bmp"), 4), -1);
    // A name without a slash has no group and is refused.
    EXPECT_EQ(Icons()->FindOrAddIconWithPhase(C("nogroup.bmp"), 3), -1);
    EXPECT_EQ(Icons()->GetIconCount(), 1);
}

TEST_F(IconManagerTest, TheIconListFollowsTheGroupAndTheUniquenessFilter) {
    // The models and commands are looked up under "screen." after Load.
    Icons()->Load();
    ASSERT_NE(FindModel(MODEL_KIND_LIST, "screen.icons"), nullptr);
    EXPECT_EQ(FindModel(MODEL_KIND_INT, "screen.filter_unique_by_index"), &Icons()->GetUniqueFilter());
    for (const char* command : {"screen.set_current_icongroup", "screen.get_icon_file_and_phase", "screen.register_icon"}) {
        EXPECT_NE(FindModel(MODEL_KIND_CALL, command), nullptr) << command;
    }
    EXPECT_EQ(Icons()->GetUniqueFilter().Get(), 0);
    // At position 0, icons a and c hold the same file and phase. Icon d has the same file but
    // phase 2, so it counts as different.
    const int32_t a = Register("sys/a", {{"same.bmp", 1}, {"x.bmp", 0}});
    const int32_t b = Register("other/b", {{"b.bmp", 0}});
    const int32_t c = Register("sys/c", {{"same.bmp", 1}, {"y.bmp", 0}});
    const int32_t d = Register("sys/d", {{"same.bmp", 2}});
    // An empty group lists icons of all groups. The filter stands at 0, so c is left out as a
    // repeat of a's first entry.
    SetGroup("");
    EXPECT_EQ(Listed(), (std::vector<int32_t>{a, b, d}));
    SetGroup("sys");
    EXPECT_EQ(Listed(), (std::vector<int32_t>{a, d}));
    // A negative position turns the uniqueness test off, and c comes back.
    Icons()->GetUniqueFilter().Set(-1);
    SetGroup("sys");
    EXPECT_EQ(Listed(), (std::vector<int32_t>{a, c, d}));
    // A position past an icon's entries lists it without the test.
    Icons()->GetUniqueFilter().Set(1);
    // At position 1, a has "x.bmp 0" and c has "y.bmp 0", which differ. Icon d has just one entry.
    SetGroup("sys");
    EXPECT_EQ(Listed(), (std::vector<int32_t>{a, c, d}));
    Icons()->GetUniqueFilter().Set(-7);
    SetGroup("other");
    EXPECT_EQ(Listed(), (std::vector<int32_t>{b}));

    // The command finds an existing icon whatever the case of its group and name. For an unknown
    // one it answers -1 and adds nothing, so the count stays at 4.
    EXPECT_EQ(RegisterCommand("SYS", "C"), c);
    EXPECT_EQ(RegisterCommand("sys", "unknown"), -1);
    EXPECT_EQ(Icons()->GetIconCount(), 4);
    // Variant 5 is clamped to c's second entry, as in GetIconEntry.
    EXPECT_EQ(FileAndPhase(c, 5), "'y.bmp' 0");
    EXPECT_EQ(FileAndPhase(a, 0), "'same.bmp' 1");
    EXPECT_EQ(FileAndPhase(42, 0), "'' 0");
}

// The icon folders of root "app": "config/icons", "config/icons_advanced",
// then the others the settings name.
TEST_F(IconManagerTest, IconFilesOfTheFoldersMakeIconsAndLaterFoldersOverride) {
    test_support::LOG_CAPTURE log("power");
    // A ".icons" file holds several icons, each under its own header. The phase is 0 when it is
    // absent or not a number, so "b.bmp" and "c.bmp abc" both get 0. Blank lines, the line of
    // three words and text before the first header add no entry, and the trailing blank and
    // carriage return are dropped. That leaves "[day]" with exactly three entries.
    WriteApp("config/icons/sys/base.icons",
             "ignored before the header\n"
             "[day]\n"
             "  a.bmp 0 \r\n"
             "\n"
             "b.bmp\n"
             "c.bmp abc\n"
             "three words here\n"
             "[Night]\n"
             "n.bmp -2\n");
    // A ".icon" file holds one icon named after its folder and file, here "sys/day". Reading ends
    // at the header, which leaves three entries, the same number as in the base file, so the
    // override is accepted.
    WriteApp("config/icons_advanced/sys/day.icon", "x.bmp 4\nfallback\r\nz.bmp 6\n[more]\nignored.bmp\n");
    // Folders starting with a dot are skipped, here and among the addons below.
    WriteApp("config/icons/.hidden/h.icon", "h.bmp\n");
    // A file without entries makes no icon.
    WriteApp("config/icons/sys/empty.icon", "\n\n");
    WriteApp("ovu/icons/skin/s.icon", "s.bmp 1\n");
    WriteApp("ovu/addons/one/icons/add/a.icon", "a1.bmp\n");
    WriteApp("ovu/addons/.off/icons/add/b.icon", "b1.bmp\n");
    WriteApp("extra/x/e.icon", "e.bmp 9\n");
    // The folder "nowhere" doesn't exist. It must not keep "extra", named after it, from being
    // read.
    AddConfig("[icon_manager]\nextra_icons=nowhere,extra\n");
    Icons()->Load();
    EXPECT_TRUE(Icons()->IsLoaded());

    const int32_t day = Icons()->GetIconIndex(C("sys/day"));
    ASSERT_GE(day, 0);
    std::vector<ICON_ENTRY> entries;
    ASSERT_TRUE(Icons()->GetIconEntries(day, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(Describe(&entries[0]), "x.bmp 4");
    // The "fallback" line kept the entry of the earlier folder at this position.
    EXPECT_EQ(Describe(&entries[1]), "b.bmp 0");
    EXPECT_EQ(Describe(&entries[2]), "z.bmp 6");
    EXPECT_EQ(Describe(Icons()->GetIconEntryByName(C("sys/night"), 0)), "n.bmp -2");
    EXPECT_EQ(Icons()->GetIconIndex(C("sys/more")), -1);
    EXPECT_EQ(Icons()->GetIconIndex(C(".hidden/h")), -1);
    EXPECT_EQ(Icons()->GetIconIndex(C("sys/empty")), -1);
    EXPECT_GE(Icons()->GetIconIndex(C("skin/s")), 0);
    EXPECT_GE(Icons()->GetIconIndex(C("add/a")), 0);
    EXPECT_EQ(Icons()->GetIconIndex(C("add/b")), -1);
    EXPECT_GE(Icons()->GetIconIndex(C("x/e")), 0);
    // The five are sys/day, sys/night, skin/s, add/a and x/e.
    EXPECT_EQ(Icons()->GetIconCount(), 5);
    EXPECT_EQ(log.Count("power", 3, "Overriding icon  sys/day [a.bmp 0] [b.bmp 0] [c.bmp 0]  with  sys/day [x.bmp 4] "
                                    "[fallback 0] [z.bmp 6]"),
              1)
        << log.Dump();
    // A scan lists every icon.
    EXPECT_EQ(Listed().size(), 5u);
}

TEST_F(IconManagerTest, TheFoldersFollowTheSkinAndAddonSettings) {
    // The "~" in the addon path stands for the skin folder, so "~/more" becomes "myskin/more". The
    // empty item between the two commas is dropped.
    AddConfig("[interface]\nskin=myskin\naddons=~/more\n[icon_manager]\ntmc_icon_dir=tmc\nextra_icons=e1,,e2\n");
    WriteApp("myskin/more/pack/icons/p/p.icon", "p.bmp\n");
    WriteApp("myskin/more/.git/icons/p/q.icon", "q.bmp\n");
    // The order is part of the result, because later folders override earlier ones. Folders are
    // listed without checking that they exist: nothing is written to "tmc", "e1" or "e2" here.
    EXPECT_EQ(Icons()->GetIconFolders(), (std::vector<std::string>{"config/icons", "config/icons_advanced", "tmc",
                                                                  "myskin/icons", "myskin/more/pack/icons", "e1",
                                                                  "e2"}));
}

class IconCacheTest : public IconManagerTest {
protected:
    // The base fixture has to be set up before files can be written. The two files give three
    // icons: sys/a, sys/b with two entries, and sys/c.
    void SetUp() override {
        IconManagerTest::SetUp();
        WriteApp("config/icons/sys/a.icon", "a.bmp 1\n");
        WriteApp("config/icons/sys/b.icons", "[b]\nb0.bmp\nb1.bmp 1\n[c]\nc.bmp 2\n");
    }
    std::string BlobPath() const { return "/cache/preloads/imgr.prl"; }
    // Loads at a new start; answers whether the folders were scanned (the
    // list is filled only then).
    bool LoadScanned() {
        Restart();
        Icons()->Load();
        return !Listed().empty();
    }
    // Sorted, so that the tests don't depend on the order in which icons were numbered.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < Icons()->GetIconCount(); ++i) names.push_back(Text(Icons()->GetIconName(i)));
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(IconCacheTest, ASecondStartReadsTheBlobUntilAFolderChanges) {
    Icons()->Load();
    EXPECT_EQ(Names(), (std::vector<std::string>{"sys/a", "sys/b", "sys/c"}));
    EXPECT_FALSE(Listed().empty());
    Restart();
    const std::string blob = device_.Read(BlobPath());
    ASSERT_GT(blob.size(), 28u);
    // The first 20 bytes are not compared. The magic follows at 20 and the icon count, low byte
    // first, at 24. The explicit length of 4 keeps the zero bytes in the string.
    EXPECT_EQ(blob.substr(20, 4), std::string("\x04\x00\xAD\xDE", 4));
    EXPECT_EQ(blob.substr(24, 4), std::string("\x03\x00\x00\x00", 4));

    Icons()->Load();
    // An empty list together with the full set of names shows that the icons came from the blob.
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"sys/a", "sys/b", "sys/c"}));
    EXPECT_EQ(Describe(Icons()->GetIconEntryByName(C("sys/b"), 1)), "b1.bmp 1");
    // Setting a group fills the list even after a blob read, so it must not be called before
    // checking whether a scan took place.
    SetGroup("sys");
    EXPECT_EQ(Listed().size(), 3u);

    // The changed file forces one scan. The start after that finds nothing changed and reads the
    // new blob.
    WriteApp("config/icons/sys/a.icon", "a.bmp 1\nsecond.bmp 2\n");
    EXPECT_TRUE(LoadScanned());
    EXPECT_EQ(Describe(Icons()->GetIconEntryByName(C("sys/a"), 1)), "second.bmp 2");
    EXPECT_FALSE(LoadScanned());
}

TEST_F(IconCacheTest, ADamagedBlobIsDroppedWholeAndTheFoldersAreScanned) {
    Icons()->Load();
    Restart();
    const std::string blob = device_.Read(BlobPath());
    ASSERT_GT(blob.size(), 30u);
    struct CASE {
        const char* what;
        std::string bytes;
    };
    std::string otherMagic = blob;
    otherMagic[20] = 0x05;
    std::string manyIcons = blob;
    // Byte 27 is the high byte of the count, so 3 becomes 0x01000003, over 16 million icons, far
    // more than the bytes that follow could hold.
    manyIcons[27] = 0x01;
    const CASE cases[] = {
        {"cut short", blob.substr(0, blob.size() - 3)},
        {"another magic", otherMagic},
        {"more icons than bytes", manyIcons},
        {"only the magic", blob.substr(0, 24)},
    };
    for (const CASE& c : cases) {
        device_.Write(BlobPath(), c.bytes);
        // The folders are unchanged, so the damage alone causes the scan. Comparing the names
        // shows that no partly read icon stays behind.
        EXPECT_TRUE(LoadScanned()) << c.what;
        EXPECT_EQ(Names(), (std::vector<std::string>{"sys/a", "sys/b", "sys/c"})) << c.what;
        // The scan wrote the blob again.
        Restart();
        EXPECT_EQ(device_.Read(BlobPath()), blob) << c.what;
    }
}

// A stream whose writes stop after a number of bytes.
class SHORT_STREAM : public FILE_STREAM {
public:
    // The room is a total over all writes, not a limit for each one.
    explicit SHORT_STREAM(uint32_t room) : room_(room) {}
    int32_t GetError() const override { return 0; }
    int32_t Read(void*, uint32_t) override { return -1; }
    bool Truncate() override { return true; }
    int64_t GetSize() override { return written_; }
    uint32_t GetStreamFlags() override { return 0; }
    bool IsSeekable() override { return false; }
    bool Seek(int64_t, int) override { return false; }
    int64_t GetPosition() override { return written_; }
    bool IsReadOnly() override { return false; }
    void Fingerprint(HASH128&) override {}
    // Takes what still fits and returns that count, while GetError stays 0. A caller notices the
    // failure only by comparing the count with the length it asked for. The sum of room_ and
    // written_ stays constant.
    int32_t Write(const void*, uint32_t length) override {
        const uint32_t taken = length < room_ ? length : room_;
        room_ -= taken;
        written_ += taken;
        return static_cast<int32_t>(taken);
    }
    bool Flush() override { return true; }

private:
    uint32_t room_;
    int64_t written_ = 0;
};

TEST(IconCacheWriteTest, AShortWriteFailsTheBlob) {
    ICON_GROUP group;
    group.name = "sys/a";
    ICON_ENTRY entry;
    entry.file = CSTRING::ConstructCopy("a.bmp");
    group.entries.push_back(entry);
    // Holds pointers to the local group, which must stay alive while the blob is written.
    const std::vector<const ICON_GROUP*> groups{&group};
    // magic 4, count 4, name 6, entries 4, file 6, phase 4
    SHORT_STREAM whole(28);
    EXPECT_TRUE(WriteIconCache(whole, groups));
    // Each size stops in a different part: 0 at the magic, 7 inside the count, 12 inside the name,
    // and 27 one byte before the end of the phase.
    for (uint32_t room : {0u, 7u, 12u, 27u}) {
        SHORT_STREAM cut(room);
        EXPECT_FALSE(WriteIconCache(cut, groups)) << room;
    }
}

}  // namespace
}  // namespace icon_manager_test
}  // namespace services_test
