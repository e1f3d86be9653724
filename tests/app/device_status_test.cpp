/*
 * Checks the device_status.ini text that DEVICE_STATUS produces and the values it reads back. For
 * writing, sizes come from the first capacity entry and the OS lines from the installed provider;
 * AddJobs then hands the text to a sink, whose recorded operation is compared as one string. For
 * reading, a file is put in place first and the sizes and capability bits are checked after Read.
 * SetPath names the folder in both directions and comes before the other calls.
 */
#include "app/engine/device_status.h"

#include <filesystem>
#include <string>

#include "app/engine/capacity_datas.h"
#include "app/engine/device_info_provider.h"
#include "config/config_file.h"
#include "tests/app/engine_test_support.h"
#include "tests/app/operation_log_sink.h"

namespace {

using namespace engine_test;

// Keeps only the pointers it is given, so the texts must outlive it; the cases pass string
// literals. An empty text stands for a value the system does not know.
class FIXED_PROVIDER : public DEVICE_INFO_PROVIDER {
public:
    FIXED_PROVIDER(const char* name, const char* version, const char* build)
        : name_(name), version_(version), build_(build) {}
    void GetOsInfo(CSTRING& name, CSTRING& version, CSTRING& build) override {
        name = CSTRING::ConstructLiteral(name_);
        version = CSTRING::ConstructLiteral(version_);
        build = CSTRING::ConstructLiteral(build_);
    }

private:
    const char *name_, *version_, *build_;
};

class DeviceStatus : public ENGINE_ENVIRONMENT {
protected:
    // A capacity list whose first entry has these sizes.
    void SetCapacity(uint64_t freeBytes, uint64_t totalBytes) {
        // The directory named as space_checking_path is there before Init is run on it.
        std::filesystem::create_directories(Host("/dev"));
        CONFIG_FILE section(false);
        section.SetString(Wide("space_checking_path"), Wide("\\dev"));
        // If Init fails, ASSERT_TRUE leaves only this helper, before entry 0 is touched; the
        // calling test goes on.
        ASSERT_TRUE(capacities_.Init(&section, false));
        // Set after Init, so that the expected texts hold fixed numbers and not the sizes of the
        // disk the test runs on.
        capacities_[0].freeBytes = freeBytes;
        capacities_[0].totalBytes = totalBytes;
    }
    std::string Text(DEVICE_STATUS& status) {
        const CSTRING text = status.BuildText();
        return std::string(text.GetText(), size_t(text.GetLength()));
    }

    CAPACITY_DATAS capacities_;
};

// An empty OS text drops its whole line: with no version, "os_build_version" directly follows
// "os_name". The last line has no line end. 18446744073709551615 is the largest uint64_t, so
// signed or 32-bit formatting would show up here.
TEST_F(DeviceStatus, WritesTheFileByteForByte) {
    struct Case {
        const char* name;
        uint64_t freeBytes, totalBytes;
        FIXED_PROVIDER* provider;
        std::string text;
    } cases[] = {
        {"no provider", 500, 900, nullptr,
         "freesize = 500\ntotalsize = 900\ncapabilities=\"store_md5_files\""},
        {"provider without a version", 500, 900, new FIXED_PROVIDER("Linux", "", "6.1"),
         "freesize = 500\ntotalsize = 900\ncapabilities=\"store_md5_files\"\nos_name=\"Linux\"\n"
         "os_build_version=\"6.1\""},
        {"every OS text", 1, 2, new FIXED_PROVIDER("A", "B", "C"),
         "freesize = 1\ntotalsize = 2\ncapabilities=\"store_md5_files\"\nos_name=\"A\"\nos_version=\"B\"\n"
         "os_build_version=\"C\""},
        {"sizes beyond 32 bits", 5000000000ull, 18446744073709551615ull, nullptr,
         "freesize = 5000000000\ntotalsize = 18446744073709551615\ncapabilities=\"store_md5_files\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetCapacity(c.freeBytes, c.totalBytes);
        // Installed before the status is filled and its text built. A null provider leaves only
        // the two sizes and the capabilities.
        InstallDeviceInfoProvider(c.provider);
        DEVICE_STATUS status;
        ASSERT_TRUE(status.SetPath(Wide("\\media\\update")));
        ASSERT_TRUE(status.Fill(capacities_));
        // Bit 1 belongs to the name "store_md5_files", as the reading cases below confirm.
        EXPECT_EQ(status.GetCapabilities(), 1);
        OPERATION_LOG_SINK sink;
        ASSERT_TRUE(status.AddJobs(&sink));
        ASSERT_EQ(sink.ops.size(), 1u);
        // Operation, path and contents are one string here, so a wrong folder fails as well as a
        // wrong byte.
        EXPECT_EQ(sink.ops[0], "write \\media\\update\\device_status.ini " + c.text);
        // Empties the list so that the next case's Init starts afresh and entry 0 is the one it
        // adds.
        capacities_.Clear();
    }
    EXPECT_EQ(GetDeviceInfoProvider(), nullptr);  // the status destroyed its provider
}

// Capability names are matched with their case, so "STORE_MD5_FILES" gives 0, and an unknown name
// beside a known one is passed over. Keys missing from the file read as 0.
TEST_F(DeviceStatus, ReadsSizesAndExactCapabilityNames) {
    struct Case {
        const char* name;
        std::string file;
        uint64_t freeBytes, totalBytes;
        int32_t bits;
    } cases[] = {
        {"as written", "freesize = 5000000000\ntotalsize = 900\ncapabilities=\"store_md5_files\"", 5000000000ull, 900,
         1},
        {"capitals", "freesize = 1\ntotalsize = 2\ncapabilities=\"STORE_MD5_FILES\"", 1, 2, 0},
        {"blank separated", "capabilities=\"other store_md5_files\"\r\n", 0, 0, 1},
        {"no capabilities", "freesize = 7", 7, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("/media/device_status.ini", c.file);
        // A new object for each case, so that a value from the case before cannot stand in for a
        // key the file lacks.
        DEVICE_STATUS status;
        status.SetPath(Wide("\\media"));
        ASSERT_TRUE(status.Read());
        EXPECT_EQ(status.GetFreeSize(), c.freeBytes);
        EXPECT_EQ(status.GetTotalSize(), c.totalBytes);
        EXPECT_EQ(status.GetCapabilities(), c.bits);
    }
}

TEST_F(DeviceStatus, MissingFileReadsAsNothing) {
    SetCapacity(500, 900);
    DEVICE_STATUS status;
    status.SetPath(Wide("\\media\\none"));
    // Gives the object 500 and 900 first: the zeros below then show that a failed Read clears old
    // values and does not just leave them alone.
    status.Fill(capacities_);
    EXPECT_FALSE(status.Read());
    EXPECT_EQ(status.GetFreeSize(), 0u);
    EXPECT_EQ(status.GetTotalSize(), 0u);
    EXPECT_EQ(status.GetCapabilities(), 0);
}

}  // namespace
