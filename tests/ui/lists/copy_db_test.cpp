/*
 * Checks a database of names and texts that ships in the application folder and is copied into the
 * content folder when loaded. Load writes the copy under a temporary name, reads its index, and
 * leaves neither file behind when copying fails. Content rows then ask the database for their
 * texts; where a record is missing or damaged they turn to the item's header text and at last to
 * its file name. The tests build the database bytes themselves, damage chosen words or make reads
 * and writes fail, and look at both the folder and the rows.
 */
#include "ui/lists/content/copy_db.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>

#include "basic/date_time.h"
#include "filesys/file_info.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "kvcore/interface/ifilesys.h"
#include "platform/file_fault_hook.h"
#include "platform/retry_clock.h"
#include "platform/slots.h"
#include "tests/ui/lists/content_list_test_support.h"
#include "ui/lists/content/content_row.h"

namespace content_list_test {
namespace {

using gated_roots_test::Utf8;
using gated_roots_test::Wide;
namespace fs = std::filesystem;

// Writes to "copy.db.new" fail after the first; retries pass at once.
class FAILING_SECOND_WRITE : public platform::FILE_FAULT_HOOK, public platform::RETRY_CLOCK {
public:
    // One object serves as fault hook and as clock, and both stay installed for as long as it
    // lives. It therefore has to surround the load that is meant to fail.
    FAILING_SECOND_WRITE() {
        platform::SetFileFaultHook(this);
        platform::SetRetryClock(this);
    }
    // The platform holds pointers to this object, so both are taken back before it goes.
    ~FAILING_SECOND_WRITE() override {
        platform::SetFileFaultHook(nullptr);
        platform::SetRetryClock(nullptr);
    }
    bool Fail(platform::FILE_OPERATION) override { return false; }
    // Writes are reported by descriptor alone, so the path is matched here and the descriptor
    // remembered. "copy.db.new" has 11 characters; testing the length first keeps the subtraction
    // from wrapping on a shorter path.
    void Opened(int fd, const std::string& hostPath) override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (hostPath.size() >= 11 && hostPath.compare(hostPath.size() - 11, 11, "copy.db.new") == 0) fds_.insert(fd);
    }
    // The count runs over all remembered descriptors together: the first write makes it 1 and
    // passes, the second makes it 2 and fails, as do later ones, so trying again does not help.
    bool FailFile(platform::FILE_OPERATION operation, int fd) override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (operation != platform::FILE_OP_WRITE || fds_.count(fd) == 0) return false;
        return ++writes_ > 1;
    }
    // Each reading moves the time on by 10 and Sleep adds its whole wait at once, so waiting for a
    // deadline ends without real delay.
    uint64_t Now() override { return now_ += 10; }
    void Sleep(uint32_t ms) override { now_ += ms; }

private:
    // Guards fds_ and writes_; now_ is atomic and needs no lock.
    std::mutex mutex_;
    std::set<int> fds_;
    int writes_ = 0;
    std::atomic<uint64_t> now_{1000000};
};

// Because 7 is odd, the pattern repeats after 256 bytes and not sooner, so lost or shifted bytes
// show up in a comparison.
std::string Block(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
    return bytes;
}

class CopyDbTest : public ContentListTest {
protected:
    FILESYS_ROOT* AppRoot() { return static_cast<IFILESYS*>(fileSystem_)->GetRoot("app"); }
    FILESYS_ROOT* ContentRoot() { return static_cast<IFILESYS*>(fileSystem_)->GetRoot("content"); }
    bool ContentHas(const std::string& name) { return fs::exists(device_.Host("/content/" + name)); }
    // Sets the modified time 400 days back while the file itself has just been written, so its
    // creation time is the later of the two.
    void ShipDb(const std::string& bytes) {
        WriteApp("config/copy.db", bytes);
        fs::last_write_time(device_.Host("/app/config/copy.db"), fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    }
    // The path supplies the last fallback for the name: id 3 gives file3.dat and so "file3". A
    // header text, if given, comes before it.
    CONTENT_ROW Row(COPY_DB& db, uint32_t contentId, const std::string& header = "") {
        CONTENT_ITEM item = *Item(1, contentId, "");
        item.path = Wide("\\data\\file" + std::to_string(contentId) + ".dat");
        item.headerText = Wide(header);
        return CONTENT_ROW(item, &db, 0);
    }
};

TEST_F(CopyDbTest, TheShippedCopyIsCopiedOnceWithItsTime) {
    const std::string bytes = CopyDbFile({{5, {{}, {u"five"}}}}) + Block(9000);
    ShipDb(bytes);
    COPY_DB db;
    db.Load();
    ASSERT_TRUE(ContentHas("copy.db"));
    EXPECT_FALSE(ContentHas("copy.db.new"));
    EXPECT_EQ(device_.Read("/content/copy.db"), bytes);
    // The copy's time is the later of the shipped file's two times.
    std::unique_ptr<FILE_INFO> shipped(AppRoot()->GetFileInfo(Utf8("config/copy.db"), -1));
    std::unique_ptr<FILE_INFO> copied(ContentRoot()->GetFileInfo(Utf8("copy.db"), -1));
    ASSERT_TRUE(shipped && copied);
    const DATETIMETYPE stamp = DATETIMETYPE::Less(shipped->modified, shipped->created) ? shipped->created : shipped->modified;
    EXPECT_TRUE(DATETIMETYPE::Equals(copied->modified, stamp));
    // Rules out a copy that simply took over the modified time, which lies 400 days back.
    EXPECT_FALSE(DATETIMETYPE::Equals(copied->modified, shipped->modified));
    EXPECT_TRUE(db.HasFile());
    EXPECT_EQ(content_->WriteOpens("copy.db.new"), 1);
    COPY_DB again;
    again.Load();
    // The count is still 1: the second load found the copy up to date and did not open the
    // temporary file for writing.
    EXPECT_EQ(content_->WriteOpens("copy.db.new"), 1);
    EXPECT_TRUE(again.HasFile());
}

TEST_F(CopyDbTest, AFailedCopyLeavesNoDatabaseAndNoTemporaryFile) {
    // An empty shipped file counts as a failed copy, so no empty database is left in the content
    // folder.
    ShipDb("");
    COPY_DB empty;
    empty.Load();
    EXPECT_FALSE(ContentHas("copy.db"));
    EXPECT_FALSE(ContentHas("copy.db.new"));
    EXPECT_FALSE(empty.HasFile());

    // The block must be large enough to need more than one write, as the fault begins with the
    // second.
    ShipDb(Block(10000));
    {
        // Ends with this block, so the later load meets no write fault and is stopped by the
        // failing read alone.
        FAILING_SECOND_WRITE faults;
        COPY_DB cut;
        cut.Load();
        EXPECT_FALSE(cut.HasFile());
    }
    EXPECT_FALSE(ContentHas("copy.db"));
    EXPECT_FALSE(ContentHas("copy.db.new"));

    // A source that cannot be read to its end gives no copy either.
    app_->FailReads("config/copy.db");
    COPY_DB unread;
    unread.Load();
    EXPECT_FALSE(unread.HasFile());
    EXPECT_FALSE(ContentHas("copy.db"));
    EXPECT_FALSE(ContentHas("copy.db.new"));
}

TEST_F(CopyDbTest, RecordsNameRowsAndFaultsLeaveItToTheNextRule) {
    SetDictionary("DE=Germany\nBY=Bavaria\n");
    const int32_t acme = AddIcon("providers/acme");
    const int32_t fallback = AddIcon("providers/default");
    // In record 1, "DE" and "BY" are dictionary keys while "v2" is taken as it stands, which makes
    // "Germany (Bavaria) v2". Record 2 names no provider and so gets the default icon.
    std::string file = CopyDbFile({
        {1, {{u"acme"}, {u"A", u"B[COPY]"}, {u"Rights"}, {u"DE"}, {u"v2"}, {u"BY"}, {}, {}}},
        {2, {{}, {u"Plain"}, {}, {u"DE"}, {}, {}, {}, {}}},
        {3, {}},
        {4, {{u"zz"}}},
    });
    // Record 3 lies behind the end of the file; record 4's provider names
    // a string behind it.
    file.replace(12 + 2 * 8 + 4, 4, Le32(0x00FFFFF0u));
    // Puts a 32-bit word together from its lowest byte up. Going through uint8_t keeps a byte
    // above 0x7F from being widened as a negative number.
    const auto word = [&file](size_t at) {
        return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 | uint32_t(uint8_t(file[at + 2])) << 16 |
               uint32_t(uint8_t(file[at + 3])) << 24;
    };
    // The index begins at byte 12 with 8 bytes per record, so 12 + 3 * 8 + 4 = 40 holds the offset
    // of the fourth record. It counts from the position stored at byte 4, and the sum is where the
    // record's first field lies.
    file.replace(word(4) + word(12 + 3 * 8 + 4), 2, Le16(0x7FF0));
    WriteContent("copy.db", file);

    COPY_DB db;
    db.Load();
    ASSERT_TRUE(db.HasFile());
    CONTENT_ROW first = Row(db, 1);
    EXPECT_EQ(Text(first.Name().Get()), "Germany (Bavaria) v2");
    EXPECT_EQ(Text(first.Description().Get()), "A B\xC2\xA9");
    EXPECT_EQ(Text(first.Copyright().Get()), "A B\xC2\xA9\nRights");
    EXPECT_EQ(first.ProviderIcon().Get(), acme);

    CONTENT_ROW second = Row(db, 2);
    // The blank that separates the version stays even when the version is empty.
    EXPECT_EQ(Text(second.Name().Get()), "Germany ");
    EXPECT_EQ(second.ProviderIcon().Get(), fallback);

    struct CASE {
        uint32_t contentId;
        const char* header;
        const char* name;
    };
    // Record 9 is not in the index at all. The last case adds a header text to the damaged record
    // 3: its parts are split at a literal backslash and n, and the fifth, "DE|v3", gives the name
    // ahead of the file name.
    const CASE faults[] = {
        {3, "", "file3"},
        {4, "", "file4"},
        {9, "", "file9"},
        {3, "x\\ny\\nz\\n4\\nDE|v3\\n6", "Germany v3"},
    };
    for (const CASE& c : faults) {
        CONTENT_ITEM item = *Item(1, c.contentId, "");
        // The probe has no database of its own, so FillRow's answer is seen apart from the
        // fallback that the next check looks at.
        CONTENT_ROW probe(item, nullptr, 0);
        EXPECT_FALSE(db.FillRow(c.contentId, probe)) << c.contentId;
        EXPECT_EQ(Text(Row(db, c.contentId, c.header).Name().Get()), c.name) << c.contentId;
    }

    // A field longer than a field can be.
    WriteContent("copy.db", CopyDbFile({{5, {{}, {std::u16string(COPY_DB::FIELD_LIMIT + 1, u'x')}}}}));
    COPY_DB longField;
    longField.Load();
    ASSERT_TRUE(longField.HasFile());
    // The file as a whole is accepted; just the record with the overlong field is refused, so the
    // row falls back to its file name.
    EXPECT_EQ(Text(Row(longField, 5).Name().Get()), "file5");
}

TEST_F(CopyDbTest, AnIndexCountBeyondTheFileKeepsThePairsRead) {
    // The count claims 0xFFFFFFFF pairs, but two whole ones follow, (1, 12) and (2, 12), and "abc"
    // is too short for a third of 8 bytes. Reading has to stop at the end of the data and not go
    // by the count.
    WriteContent("copy.db", Le32(0xFFFFFFFFu) + Le32(0) + Le32(0) + Le32(1) + Le32(12) + Le32(2) + Le32(12) + "abc");
    COPY_DB db;
    db.Load();
    EXPECT_EQ(db.GetIndexSize(), 2u);
    // The pairs read are kept, yet the database does not count as loaded, so record 1 is not used
    // and the row takes its file name.
    EXPECT_FALSE(db.HasFile());
    EXPECT_EQ(Text(Row(db, 1).Name().Get()), "file1");
}

}  // namespace
}  // namespace content_list_test
