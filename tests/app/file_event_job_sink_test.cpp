/*
 * Drives the engine's virtual job sink and checks that each operation handed to it comes out as an
 * event on the global event server, in the order of the calls, while the disk and the main queue
 * stay as they were. Four listeners turn the payloads into text lines in one shared HEARD, and the
 * test compares that list as a whole. The listeners must be connected before the first Add call,
 * because no job is run later that could tell them.
 */
#include "app/engine/file_event_job_sink.h"

#include <filesystem>
#include <string>
#include <vector>

#include "app/engine/mergebox_engine.h"
#include "app/engine/mergebox_events.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/ievent_server.h"
#include "tests/app/engine_test_support.h"

namespace {

using namespace engine_test;

// What the listeners heard, one line per event.
struct HEARD {
    std::vector<std::string> lines;
};

void OnCopy(HEARD* heard, const MERGEBOX_FILE_COPY_PAYLOAD* p) {
    heard->lines.push_back("copy " + Narrow(p->source) + " " + Narrow(p->target) + " " +
                           p->digest.ToHexString().GetText());
}
void OnDelete(HEARD* heard, const MERGEBOX_FILE_DELETE_PAYLOAD* p) {
    // Any nonzero flag prints as 1, so the line shows on or off and not the number passed.
    heard->lines.push_back("delete " + Narrow(p->path) + (p->ignoreErrors ? " 1" : " 0"));
}
void OnCreate(HEARD* heard, const MERGEBOX_FILE_CREATE_PAYLOAD* p) {
    // Built from pointer and length, so a zero byte inside the content would not cut the line
    // short.
    heard->lines.push_back("create " + Narrow(p->path) + " " +
                           std::string(p->content.GetText(), size_t(p->content.GetLength())));
}
void OnRename(HEARD* heard, const MERGEBOX_FILE_RENAME_PAYLOAD* p) {
    heard->lines.push_back("rename " + Narrow(p->oldPath) + " " + Narrow(p->newPath));
}

class FileEventJobSink : public ENGINE_ENVIRONMENT {};

TEST_F(FileEventJobSink, EveryOperationFiresItsEventAndTouchesNoFile) {
    // The expected names include the text "::GetName()" itself, so the strings are compared whole.
    EXPECT_STREQ(MERGEBOX_FILE_COPY_EVENT::GetName(), "MERGEBOX_FILE_COPY_EVENT::GetName()");
    EXPECT_STREQ(MERGEBOX_FILE_DELETE_EVENT::GetName(), "MERGEBOX_FILE_DELETE_EVENT::GetName()");
    EXPECT_STREQ(MERGEBOX_FILE_CREATE_EVENT::GetName(), "MERGEBOX_FILE_CREATE_EVENT::GetName()");
    EXPECT_STREQ(MERGEBOX_FILE_RENAME_EVENT::GetName(), "MERGEBOX_FILE_RENAME_EVENT::GetName()");
    EXPECT_STREQ(MERGEBOX_INIT_DONE_EVENT::GetName(), "MERGEBOX_INIT_DONE_EVENT::GetName()");
    EXPECT_STREQ(MERGEBOX_PROGRESS_EVENT::GetName(), "MERGEBOX_PROGRESS_EVENT::GetName()");
    EXPECT_STREQ(MERGEBOX_STORESTATUS_DONE_EVENT::GetName(), "MERGEBOX_STORESTATUS_DONE_EVENT::GetName()");
    EXPECT_STREQ(MERGEBOX_UPDATE_DONE_EVENT::GetName(), "MERGEBOX_UPDATE_DONE_EVENT::GetName()");

    MERGEBOX_ENGINE* engine = Engine();
    ASSERT_NE(engine, nullptr);
    FILE_EVENT_JOB_SINK* sink = engine->GetVirtualSink();
    EXPECT_TRUE(sink->IsVirtual());
    // The callbacks below keep the address of this local, so it has to outlive their connections.
    HEARD heard;
    CALLBACK_HOLDER holders[4];
    IEVENT_SERVER* server = GetGlobalEventServer();
    MERGEBOX_FILE_COPY_EVENT::Connect(server, &holders[0], NewCallback(&heard, &OnCopy), nullptr, 100);
    MERGEBOX_FILE_DELETE_EVENT::Connect(server, &holders[1], NewCallback(&heard, &OnDelete), nullptr, 100);
    MERGEBOX_FILE_CREATE_EVENT::Connect(server, &holders[2], NewCallback(&heard, &OnCreate), nullptr, 100);
    MERGEBOX_FILE_RENAME_EVENT::Connect(server, &holders[3], NewCallback(&heard, &OnRename), nullptr, 100);

    Write("/media/a.bin", "abc");
    Write("/dev/old.bin", "old");
    EXPECT_TRUE(sink->AddCopy(Wide("/media/a.bin"), Wide("/dev/a.bin"), Md5Of("abc"), nullptr));
    EXPECT_TRUE(sink->AddDelete(Wide("/dev/old.bin"), 1));
    EXPECT_TRUE(sink->AddDelete(Wide("/dev/other.bin"), 0));
    EXPECT_TRUE(sink->AddWriteFile(Wide("/dev/s.ini"), CSTRING::ConstructLiteral("free=1\r\n")));
    // Wide content: the same UTF-8 bytes a real run writes.
    const char16_t wide[] = {u'n', u'=', 0x00FC, 0xD83D, 0xDE00, 0};
    // The pair D83D DE00 is one character, U+1F600, and must become the four bytes F0 9F 98 80,
    // not two separate sequences; 00FC becomes C3 BC.
    EXPECT_TRUE(sink->AddWriteFileWide(Wide("/dev/w.ini"), WSTRING::ConstructCopy(wide)));
    EXPECT_TRUE(sink->AddRename(Wide("/dev/a.bin_temp"), Wide("/dev/a.bin")));
    const std::vector<std::string> expected = {
        "copy /media/a.bin /dev/a.bin 900150983CD24FB0D6963F7D28E17F72",
        "delete /dev/old.bin 1",
        "delete /dev/other.bin 0",
        "create /dev/s.ini free=1\r\n",
        "create /dev/w.ini n=\xC3\xBC\xF0\x9F\x98\x80",
        "rename /dev/a.bin_temp /dev/a.bin",
    };
    // Comparing whole lists also catches a wrong order, a missing event and one fired twice.
    EXPECT_EQ(heard.lines, expected);
    EXPECT_EQ(Read("/dev/old.bin"), "old");
    EXPECT_FALSE(Exists("/dev/a.bin"));
    EXPECT_FALSE(Exists("/dev/s.ini"));
    EXPECT_FALSE(Exists("/dev/w.ini"));
    // An empty queue shows that the events came straight from the Add calls.
    EXPECT_EQ(engine->GetMainQueue().GetCount(), 0);
    // The event server is global while heard is local, so the holders are emptied before the test
    // returns.
    for (CALLBACK_HOLDER& holder : holders) holder.Reset(0);
}

}  // namespace
