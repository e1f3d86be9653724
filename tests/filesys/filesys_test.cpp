/*
 * Exercises the file system service from path splitting up to service start and shutdown. Paths of
 * the form "%name%/rest" are resolved to a root and a remainder, and the copy tests move bytes
 * between two roots with faults switched on in the fake directories. The service tests build a
 * REPOSITORY and reach the file system through it. Constructing a FILESYS fills the process-wide
 * slots of GetStandardRootSlots and shutdown empties them, so state left behind by one test would
 * be visible to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "basic/memory.h"
#include "filesys/file_ref.h"
#include "filesys/filesys.h"
#include "filesys/filesys_root.h"
#include "filesys/mapped_file.h"
#include "filesys/osfile.h"
#include "filesys/rootdir_factory.h"
#include "filesys/sdcard_factory_ref.h"
#include "basic/implementation_registry.h"
#include "filesys/stream_ring_source.h"
#include "kvcore/implementation/repository.h"
#include "tests/filesys/rootdir_test_support.h"

namespace filesys_test {

using fs_test::W;
using fs_test::FAKE_DIR;
using fs_test::Narrow;
using fs_test::Utf8;
using fs_test::Wide;

namespace {

TEST(FilesysResolvePath, SplitsRootNamesBetweenPercentSigns) {
    FILESYS fileSystem;
    // One character after the closing percent sign is dropped, whatever it is: "%app%x" leaves
    // nothing and "%app%xy" leaves "y". An empty name between the signs still counts as a root,
    // while a missing closing sign means no root and leaves the path whole.
    struct Case {
        const char16_t* path;
        const char* root;  // null: no root
        const char* relative;
    } cases[] = {
        {u"%app%/config/tzinfo.bin", "app", "config/tzinfo.bin"},
        {u"%app%\\config\\tzinfo.bin", "app", "config\\tzinfo.bin"},
        {u"%app%", "app", ""},
        {u"%app%x", "app", ""},
        {u"%app%xy", "app", "y"},
        {u"%app%/../x", "app", "../x"},
        {u"%APP%/a", "APP", "a"},
        {u"%%/a", "", "a"},
        {u"app/config", nullptr, "app/config"},
        {u"%app/config", nullptr, "%app/config"},
        {u"", nullptr, ""},
    };
    for (const Case& c : cases) {
        // The pointer starts as a non-null dummy that is compared but not followed, so a null
        // afterwards proves that ResolvePath wrote it. The name starts as "unset" for the opposite
        // reason: without a root it must stay as it was.
        FILESYS_ROOT* root = reinterpret_cast<FILESYS_ROOT*>(1);
        WSTRING relative;
        CSTRING name = CSTRING::ConstructLiteral("unset");
        // The result is 1 with or without a root, so a caller has to look at root to tell the two
        // apart.
        EXPECT_EQ(fileSystem.ResolvePath(WSTRING::ConstructLiteral(c.path), &root, relative, &name), 1);
        EXPECT_EQ(Narrow(relative), c.relative) << Narrow(WSTRING::ConstructLiteral(c.path));
        if (c.root) {
            EXPECT_EQ(root, fileSystem.GetRoot(c.root)) << c.root;
            EXPECT_STREQ(name.GetText(), c.root);
        } else {
            EXPECT_EQ(root, nullptr);
            EXPECT_STREQ(name.GetText(), "unset");
        }
    }
    // Names are case-sensitive: APP is a root of its own.
    EXPECT_NE(fileSystem.GetRoot("APP"), fileSystem.GetRoot("app"));
    EXPECT_EQ(fileSystem.GetRoot("app"), GetStandardRootSlots().app);
}

TEST(FilesysRoots, StandardSlotsFollowTheServiceAndRootsStayPut) {
    auto* fileSystem = new FILESYS();
    STANDARD_ROOT_SLOTS& slots = GetStandardRootSlots();
    EXPECT_EQ(slots.app, fileSystem->GetRoot("app"));
    EXPECT_EQ(slots.userdata, fileSystem->GetRoot("userdata"));
    EXPECT_EQ(slots.content, fileSystem->GetRoot("content"));
    EXPECT_EQ(slots.cache, fileSystem->GetRoot("cache"));
    EXPECT_EQ(slots.debug, fileSystem->GetRoot("debug"));

    // Roots asked for from several threads at once are made once each and
    // keep their addresses.
    FILESYS_ROOT* first = fileSystem->GetRoot("shared");
    std::vector<std::thread> threads;
    // Sized beforehand with one element per thread, so the threads write without a lock; i is
    // captured by value because the loop variable moves on.
    std::vector<FILESYS_ROOT*> seen(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 200; ++n) fileSystem->GetRoot(("r" + std::to_string(n)).c_str());
            seen[i] = fileSystem->GetRoot("shared");
        });
    }
    for (auto& t : threads) t.join();
    for (FILESYS_ROOT* root : seen) EXPECT_EQ(root, first);

    // CreateRoot gives a root that the caller owns, separate from the one kept under the empty
    // name.
    std::unique_ptr<FILESYS_ROOT> own(fileSystem->CreateRoot());
    EXPECT_NE(own.get(), fileSystem->GetRoot(""));

    // The slots are already empty after Self, before Destroy is called; code that reads a slot
    // from here on gets null.
    fileSystem->Self();
    EXPECT_EQ(slots.app, nullptr);
    EXPECT_EQ(slots.debug, nullptr);
    fileSystem->Destroy();
}

class FilesysCopyTest : public ::testing::Test {
protected:
    FILE_REF Ref(FILESYS_ROOT* root, const char16_t* path) {
        FILE_REF ref;
        ref.root = root;
        ref.path = WSTRING::ConstructLiteral(path);
        return ref;
    }

    void SetUp() override {
        source_ = new FAKE_DIR("src", false);
        target_ = new FAKE_DIR("dst", true);
        fileSystem_.GetRoot("from")->Mount(source_, 100);
        fileSystem_.GetRoot("to")->Mount(target_, 100);
    }

    // Letters step by 7 through the alphabet (a, h, o, v, c and so on) and repeat after 26 bytes.
    // Blocks of 1000 or 4096 are not multiples of 26, so a lost, doubled or swapped block changes
    // the text.
    std::string Pattern(size_t n) {
        std::string text(n, '\0');
        for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + (i * 7) % 26);
        return text;
    }

    // Gives 0 for success, 2 when the source side failed and 3 when the target side did. The
    // source is asked for with a backslash, though the fake stores it as "in/file.bin".
    int Copy() {
        return fileSystem_.CopyFile(Ref(fileSystem_.GetRoot("from"), u"in\\file.bin"),
                                    Ref(fileSystem_.GetRoot("to"), u"out/file.bin"));
    }

    FILESYS fileSystem_;
    FAKE_DIR* source_ = nullptr;
    FAKE_DIR* target_ = nullptr;
};

TEST_F(FilesysCopyTest, CopiesWholeFilesAndEmptyOnes) {
    for (size_t size : {size_t(0), size_t(1), size_t(4096), size_t(10000)}) {
        source_->files["in/file.bin"] = Pattern(size);
        EXPECT_EQ(Copy(), 0) << size;
        EXPECT_EQ(target_->files["out/file.bin"], Pattern(size)) << size;
    }
}

TEST_F(FilesysCopyTest, PartialWritesKeepEveryByteOnceAndInOrder) {
    source_->files["in/file.bin"] = Pattern(9000);
    // With at most 1000 bytes taken per write, 9000 bytes need nine successful writes or more. The
    // copy must go on from the first byte not taken, and a write that takes nothing has to be
    // retried, not counted as a failure.
    target_->faults.writeAtMost = 1000;
    target_->faults.zeroWritesFirst = 4;
    EXPECT_EQ(Copy(), 0);
    EXPECT_EQ(target_->files["out/file.bin"], Pattern(9000));
}

TEST_F(FilesysCopyTest, FailuresReportTheSideAndLeaveNoHalfTarget) {
    // Missing source: 2, an existing target untouched.
    target_->files["out/file.bin"] = "old";
    // The old text can survive only if the missing source is noticed before the target is opened
    // for writing.
    EXPECT_EQ(Copy(), 2);
    EXPECT_EQ(target_->files["out/file.bin"], "old");

    // No root for the source.
    EXPECT_EQ(fileSystem_.CopyFile(Ref(nullptr, u"x"), Ref(fileSystem_.GetRoot("to"), u"y")), 2);

    // A target root without a writable directory: 3, nothing deleted.
    source_->files["in/file.bin"] = Pattern(5000);
    auto* readOnly = new FAKE_DIR("ro", false);
    readOnly->files["out/file.bin"] = "kept";
    fileSystem_.GetRoot("readonly")->Mount(readOnly, 0);
    // The target could not be opened, so the clean-up after a failure must not delete the file
    // that was there.
    EXPECT_EQ(fileSystem_.CopyFile(Ref(fileSystem_.GetRoot("from"), u"in/file.bin"),
                                   Ref(fileSystem_.GetRoot("readonly"), u"out/file.bin")),
              3);
    EXPECT_EQ(readOnly->files["out/file.bin"], "kept");
    EXPECT_EQ(fileSystem_.CopyFile(Ref(fileSystem_.GetRoot("from"), u"in/file.bin"), Ref(nullptr, u"y")), 3);

    // A write failing midway: 3 and no target.
    target_->faults.failWriteAt = 4500;
    // 4500 lies inside the 5000 bytes, so the target is already open when the fault strikes and
    // has to be deleted.
    EXPECT_EQ(Copy(), 3);
    EXPECT_EQ(target_->files.count("out/file.bin"), 0u);

    // A read failing midway: 2 and no target.
    target_->faults = fs_test::FAKE_FAULTS();
    source_->faults.failReadAt = 4500;
    EXPECT_EQ(Copy(), 2);
    EXPECT_EQ(target_->files.count("out/file.bin"), 0u);

    // A target that takes nothing for ever: 3 and no target.
    source_->faults = fs_test::FAKE_FAULTS();
    target_->faults.zeroWritesForever = true;
    // Retries of empty writes must have an end, or this call would not return.
    EXPECT_EQ(Copy(), 3);
    EXPECT_EQ(target_->files.count("out/file.bin"), 0u);
}

TEST_F(FilesysCopyTest, CopyByPathNamesRootsByFolder) {
    auto* from = new FAKE_DIR("from", false);
    from->files["/card/a.txt"] = "by path";
    fileSystem_.GetRoot("\\card")->Mount(from, 0);
    auto* to = new FAKE_DIR("to", true);
    fileSystem_.GetRoot("\\store")->Mount(to, 0);
    // The first folder names the root but stays in the path: "\card\a.txt" goes to the root
    // "\card", which is asked for "/card/a.txt".
    EXPECT_EQ(fileSystem_.CopyFileByPath(W(u"\\card\\a.txt"), W(u"\\store\\b.txt")), 0);
    EXPECT_EQ(to->files["/store/b.txt"], "by path");
    EXPECT_EQ(fileSystem_.CopyFileByPath(W(u"\\nowhere\\a.txt"), W(u"\\store\\c.txt")), 2);
}

TEST(FilesysStreams, FactoriesMakeTheirStreams) {
    FILESYS fileSystem;
    auto* block = static_cast<uint8_t*>(AllocMemory(4));
    std::memcpy(block, "abcd", 4);
    std::unique_ptr<FILE_STREAM> memory(fileSystem.CreateMemoryStream(block, 4));
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(memory->IsReadOnly());
    EXPECT_EQ(fs_test::ReadAllText(*memory), "abcd");
    // The block is given up with the call, refused or not: the test does not free it in either
    // case.
    EXPECT_EQ(fileSystem.CreateMemoryStream(AllocMemory(4), -1), nullptr);

    std::unique_ptr<FILE_STREAM> blocks(fileSystem.CreateBlockStream(5000));
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(blocks->Write("xyz", 3), 3);
    EXPECT_EQ(blocks->GetSize(), 3);

    EXPECT_EQ(fileSystem.CreateTextReader(nullptr), nullptr);
    std::unique_ptr<STREAM_RING_SOURCE> reader(fileSystem.CreateTextReader(fileSystem.CreateBlockStream(100)));
    EXPECT_NE(reader, nullptr);

    fs_test::DEVICE_ROOT device;
    device.Write("/m.bin", "mapped");
    std::unique_ptr<MAPPED_FILE> mapped(fileSystem.OpenMappedFile(W(u"/m.bin")));
    ASSERT_NE(mapped, nullptr);
    const void* view = mapped->MapView(0, 6);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(view), 6), "mapped");
    mapped->UnmapView(view);
    EXPECT_EQ(fileSystem.OpenMappedFile(W(u"/missing.bin")), nullptr);
}

class FilesysServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        executable_ = MODULE_RECORD{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
        repository_ = new REPOSITORY(&executable_);
    }
    void TearDown() override { delete repository_; }

    MODULE_RECORD executable_;
    REPOSITORY* repository_ = nullptr;
};

TEST_F(FilesysServiceTest, StartHooksCreateTheServicesAndShutdownClearsTheSlots) {
    EXPECT_EQ(GetRootDirFactory(), nullptr);
    // The order matters: the root directory factory comes before the file system, matching their
    // hook orders 5 and 6.
    CreateRootDirFactoryAtStart(repository_);
    ASSERT_NE(GetRootDirFactory(), nullptr);
    CreateFileSysAtStart(repository_);
    ASSERT_NE(GetStandardRootSlots().app, nullptr);

    FILE_REF ref;
    ASSERT_TRUE(ref.Construct(WSTRING::ConstructLiteral(u"%app%/config/x.ini")));
    EXPECT_EQ(ref.root, GetStandardRootSlots().app);
    delete repository_;
    // TearDown deletes the pointer again; null makes that a no-op.
    repository_ = nullptr;
    EXPECT_EQ(GetStandardRootSlots().app, nullptr);
    EXPECT_EQ(GetRootDirFactory(), nullptr);
}

TEST_F(FilesysServiceTest, FileRefsSplitRootNameAndPath) {
    // Unlike ResolvePath, Construct keeps an ordinary character after the closing sign ("x.ini"
    // stays whole), turns separators into single backslashes and leaves the path empty when there
    // is no root. hasRoot is separate from root because an empty name can be a real root, as in
    // "%%x".
    struct Case {
        const char16_t* text;
        const char* root;
        const char* path;
        bool hasRoot;
    } cases[] = {
        {u"%app%\\config\\x.ini", "app", "config\\x.ini", true},
        {u"%app%/config/x.ini", "app", "config\\x.ini", true},
        {u"%app%//config//x.ini", "app", "config\\x.ini", true},
        {u"%app%", "app", "", true},
        {u"%app%x.ini", "app", "x.ini", true},  // only a '\\' after the root is dropped
        {u"%%x", "", "x", true},
        {u"app/config", "", "", false},
        {u"%app", "", "", false},
    };
    SERVICE_OBJECT* service = repository_->GetService(IFILESYS::NAME());
    auto* fileSystem = static_cast<IFILESYS*>(service);
    for (const Case& c : cases) {
        FILE_REF ref;
        EXPECT_EQ(ref.Construct(WSTRING::ConstructLiteral(c.text)), c.hasRoot) << c.root;
        EXPECT_STREQ(ref.rootName.GetText(), c.root);
        EXPECT_EQ(Narrow(ref.path), c.path);
        EXPECT_EQ(ref.root, c.hasRoot ? fileSystem->GetRoot(c.root) : nullptr);
    }

    auto* dir = new FAKE_DIR("app", false);
    dir->files["config/x.ini"] = "ini";
    fileSystem->GetRoot("app")->Mount(dir, 0);
    FILE_REF ref;
    ASSERT_TRUE(ref.Construct(WSTRING::ConstructLiteral(u"%app%\\config\\x.ini")));
    std::unique_ptr<FILE_STREAM> stream(ref.Open(OPEN_READ, OPEN_EXISTING_DISPOSITION, -1));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fs_test::ReadAllText(*stream), "ini");
    FILE_REF none;
    EXPECT_EQ(none.Open(OPEN_READ, OPEN_EXISTING_DISPOSITION, -1), nullptr);
    repository_->ReleaseService(IFILESYS::NAME(), service);
}

TEST_F(FilesysServiceTest, StorageCardFactoryReferenceTakesAndGivesBack) {
    ISDCARD_FACTORY_REF ref;
    EXPECT_FALSE(ref.Acquire());
    ref.Release();
    EXPECT_EQ(ref.Get(), nullptr);

    // The reference finds this service by the text of the name, since it cannot know this
    // INTERFACE_NAME object.
    static const INTERFACE_NAME holder("ISDCARD_FACTORY::NAME()");
    struct MAKER : IMPL_FACTORY {
        SERVICE_OBJECT* Create() override { return new SERVICE_OBJECT(); }
    } maker;
    const IMPL_ENTRY entry{&maker, &holder, "SDCARD_FACTORY", 3};
    repository_->RegisterImplementations(&executable_, &entry, 1);
    repository_->RegisterFactories(&entry, 1);
    ASSERT_TRUE(ref.Acquire());
    SERVICE_OBJECT* other = repository_->GetService(holder);
    EXPECT_EQ(ref.Get(), other);
    repository_->ReleaseService(holder, other);
    ref.Release();
    EXPECT_EQ(ref.Get(), nullptr);
    // Deleted here and not in TearDown: maker and entry are locals that the repository was given
    // by address, and they are gone once the test body ends.
    delete repository_;
    repository_ = nullptr;
}

TEST(FilesysHooks, ServicesAndHooksAreRegisteredWithTheirOrders) {
    struct Hook {
        int32_t registry;
        INIT_HOOK_FUNCTION function;
        int32_t order;
    } hooks[] = {
        {0, &CreateRootDirFactoryAtStart, 5},
        {0, &CreateFileSysAtStart, 6},
        {3, &ReadFlushSetting, 100},
    };
    for (const Hook& hook : hooks) {
        const IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(hook.registry, true);
        ASSERT_NE(registry, nullptr);
        // Counting instead of stopping at the first match also catches a hook registered twice.
        int found = 0;
        for (uint32_t i = 0; i < registry->GetHookCount(); ++i) {
            if (registry->GetHooks()[i].function != hook.function) continue;
            ++found;
            EXPECT_EQ(registry->GetHooks()[i].order, hook.order);
        }
        EXPECT_EQ(found, 1) << hook.order;
    }
    struct Entry {
        const char* name;
        const char* interfaceName;
        int32_t flags;
    } entries[] = {{"ROOTDIR_FACTORY", "IROOTDIR_FACTORY::NAME()", 168}, {"FILESYS", "IFILESYS::NAME()", 200}};
    const IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(0, true);
    for (const Entry& e : entries) {
        int found = 0;
        for (uint32_t i = 0; i < registry->GetImplementationCount(); ++i) {
            const IMPL_ENTRY& entry = registry->GetImplementations()[i];
            if (std::strcmp(entry.name, e.name) != 0) continue;
            ++found;
            EXPECT_STREQ(entry.holder->text, e.interfaceName);
            EXPECT_EQ(entry.flags, e.flags);
        }
        EXPECT_EQ(found, 1) << e.name;
    }
}

TEST(FilesysSettings, FlushSettingIsReadAtConfigReady) {
    fs_test::TEST_CONFIG config;
    // The value is parsed as hexadecimal: 0x1000 is 4096.
    config.Set(u"device", u"flush_files_after_write", u"0x1000");
    ReadFlushSetting(nullptr);
    EXPECT_EQ(OSFILE::GetFlushFilesAfterWrite(), 4096u);
    config.Set(u"device", u"flush_files_after_write", u"0");
    ReadFlushSetting(nullptr);
    // The setting is process-wide, so the test ends with it at 0.
    EXPECT_EQ(OSFILE::GetFlushFilesAfterWrite(), 0u);
}

}  // namespace

}  // namespace filesys_test
