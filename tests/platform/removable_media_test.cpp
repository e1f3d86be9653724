/*
 * Checks the emulated storage cards: when a medium counts as present, how volume names open, what
 * the storage driver answers, and how card folders show up in listings. The fixture maps the
 * device root to a temporary folder and registers three card folders, whose positions in the list
 * give the medium numbers from 1. Only some of the folders are created, so present and absent
 * media can be compared in one setup. These settings are global to the process, which is why the
 * fixture resets them after each test.
 */
#include "platform/removable_media.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/device_root.h"
#include "platform/folders.h"
#include "platform/storage_card_folders.h"
#include "tests/support/test_support.h"

namespace {

class RemovableMedia : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetDeviceRoot(dir_.path());
        // The second list says which folders must be real mount points. With false an existing
        // folder is enough; with true, as for "\sd", a plain folder does not count as a present
        // medium.
        platform::SetStorageCardFolders({"\\card", "\\media\\usb", "\\sd"}, {false, false, true});
        platform::ResetMediumDriverRecords();
        std::filesystem::create_directories(dir_.file("card"));
        std::filesystem::create_directories(dir_.file("sd"));
    }
    void TearDown() override {
        platform::ResetMediumDriverRecords();
        platform::SetStorageCardFolders({});
        platform::SetDeviceRoot("");
    }

    testing_support::TempDir dir_;
};

TEST_F(RemovableMedia, VolumesOpenWhileTheirMediumIsPresent) {
    EXPECT_EQ(platform::GetMediumCount(), 3);
    EXPECT_TRUE(platform::IsMediumPresent(1));
    EXPECT_FALSE(platform::IsMediumPresent(2)) << "no folder";
    EXPECT_FALSE(platform::IsMediumPresent(3)) << "a mount point with nothing mounted";
    EXPECT_FALSE(platform::IsMediumPresent(4));
    // Names in the DSK form must match exactly, capitals included. Names in the folder form ignore
    // case and accept forward or repeated separators, but the last part must be "Vol:".
    const struct {
        const char16_t* name;
        int32_t volume;  // 0: does not open
    } cases[] = {
        {u"DSK1:", 1},         {u"\\card\\Vol:", 1}, {u"/CARD/vol:", 1},      {u"\\card\\\\Vol:", 1},
        {u"DSK2:", 0},         {u"DSK3:", 0},        {u"DSK4:", 0},           {u"dsk1:", 0},
        {u"DSK:", 0},          {u"DSK1x:", 0},       {u"\\other\\Vol:", 0},   {u"\\card\\Volume:", 0},
        {u"\\media\\usb\\Vol:", 0},
    };
    for (const auto& c : cases) {
        int32_t volume = 0;
        EXPECT_EQ(platform::OpenVolume(c.name, &volume), c.volume != 0)
            << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        if (c.volume != 0) {
            EXPECT_EQ(volume, c.volume);
        }
    }
    // Creating the folder is enough to make medium 2 openable; the card folders need not be
    // registered again, so presence is looked up at the time of the call.
    std::filesystem::create_directories(dir_.file("media/usb"));
    int32_t volume = 0;
    EXPECT_TRUE(platform::OpenVolume(u"\\media\\usb\\Vol:", &volume));
    EXPECT_EQ(volume, 2);

    // A folder that is a mount point: the root of the device's file system.
    platform::SetDeviceRoot("/");
    // The new list replaces the old one, so medium 1 now means the root folder.
    platform::SetStorageCardFolders({"\\"}, {true});
    EXPECT_TRUE(platform::IsMediumPresent(1));
}

TEST_F(RemovableMedia, TheStorageDriverAnswersAsDriversDo) {
    uint8_t info[platform::DEVICE_INFO_SIZE] = {};
    // This request writes its answer into the buffer passed as input; the output arguments stay
    // empty.
    ASSERT_TRUE(platform::VolumeIoControl(1, platform::IOCTL_DISK_DEVICE_INFO, info, sizeof info, nullptr, 0, nullptr));
    uint32_t word = 0;
    std::memcpy(&word, info + platform::DEVICE_INFO_CLASS_OFFSET, 4);
    EXPECT_EQ(word, 1u);
    std::memcpy(&word, info + platform::DEVICE_INFO_TYPE_OFFSET, 4);
    EXPECT_EQ(word, 0x80000000u);

    // The identification record: too small a size field gets the size
    // needed, then the record.
    uint8_t record[144] = {};
    // The first four bytes of the record are its size field, and 16 is too small for the
    // identification.
    word = 16;
    std::memcpy(record, &word, 4);
    uint32_t returned = 0;
    EXPECT_FALSE(platform::VolumeIoControl(1, platform::IOCTL_DISK_GET_STORAGEID, nullptr, 0, record, 144, &returned));
    std::memcpy(&word, record, 4);
    const std::vector<uint8_t> expected = platform::DefaultStorageId(1);
    EXPECT_EQ(word, expected.size());
    // The failed call left the needed size in the record's first four bytes, so the same buffer
    // can be passed again without refilling it.
    EXPECT_TRUE(platform::VolumeIoControl(1, platform::IOCTL_DISK_GET_STORAGEID, record, word, record, word, &returned));
    EXPECT_EQ(returned, expected.size());
    EXPECT_EQ(std::vector<uint8_t>(record, record + returned), expected);
    EXPECT_NE(platform::DefaultStorageId(1), platform::DefaultStorageId(2)) << "each medium its own";

    platform::MEDIUM_DRIVER_RECORD set;
    // 300 bytes cannot fit the 144-byte record, which forces the size answer for a record set by
    // the caller.
    set.storageId = std::vector<uint8_t>(300, 7);
    platform::SetMediumDriverRecord(1, set);
    word = 144;
    std::memcpy(record, &word, 4);
    EXPECT_FALSE(platform::VolumeIoControl(1, platform::IOCTL_DISK_GET_STORAGEID, record, 144, record, 144, &returned));
    std::memcpy(&word, record, 4);
    EXPECT_EQ(word, 300u) << "the size needed, nothing copied beyond the buffer";
    EXPECT_FALSE(platform::VolumeIoControl(2, platform::IOCTL_DISK_DEVICE_INFO, info, sizeof info, nullptr, 0, nullptr))
        << "no medium";
}

TEST_F(RemovableMedia, TheRootListingMarksCardFolders) {
    // A plain folder beside the cards, so the listing also holds an entry that must stay unmarked.
    std::filesystem::create_directories(dir_.file("maps"));
    std::vector<platform::FIND_DATA> entries;
    ASSERT_TRUE(platform::FindFiles("\\", "*.*", &entries));
    for (const platform::FIND_DATA& entry : entries) {
        // "sd" is marked although nothing is mounted there, so the mark follows the registered
        // folders and not the presence of a medium.
        EXPECT_EQ(entry.temporary, entry.name == "card" || entry.name == "sd") << entry.name;
    }
    std::vector<platform::FIND_DATA> below;
    ASSERT_TRUE(platform::FindFiles("\\maps", "*", &below));
    EXPECT_TRUE(below.empty());
}

TEST_F(RemovableMedia, NoticesNameTheirVolume) {
    // Only three media are registered, so a notice does not depend on its volume existing. Two
    // digits check that the whole number reaches the name.
    const platform::DEVICE_PORT_NOTICE* notice = platform::GetVolumeNotice(12);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->header.deviceType, 3u);
    EXPECT_EQ(std::u16string(notice->name), u"DSK12:");
    EXPECT_EQ(platform::GetVolumeNotice(0), nullptr);
}

}  // namespace
