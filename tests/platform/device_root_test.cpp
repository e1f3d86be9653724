#include "platform/device_root.h"

#include "platform/debugger.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(DeviceRoot, MapsSystemPathsBelowTheRoot) {
    platform::SetDeviceRoot("/srv/device/");
    EXPECT_EQ(platform::GetDeviceRoot(), "/srv/device");
    struct Case {
        const char* path;
        const char* host;
    } cases[] = {
        {"\\x\\y.txt", "/srv/device/x/y.txt"},
        {"x/y.txt", "/srv/device/x/y.txt"},
        {"/x//y.txt", "/srv/device/x/y.txt"},
        {"log.txt", "/srv/device/log.txt"},
        {"\\", "/srv/device"},
        {"", "/srv/device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::MapSystemPath(c.path), c.host);
    }
    platform::SetDeviceRoot("/");
    EXPECT_EQ(platform::MapSystemPath("\\a\\b"), "/a/b");
}

TEST(DeviceRoot, DefaultIsTheCurrentFolder) {
    platform::SetDeviceRoot("");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(platform::GetDeviceRoot(), cwd);
}

// The program's own folders outside the device (the writable folder) are
// reached by climbing out of the root.
TEST(DeviceRoot, HostFoldersGetASystemPathThatMapsToThem) {
    platform::SetDeviceRoot("/srv/tree/device");
    struct Case {
        const char* host;
        const char* system;
    } cases[] = {
        {"/srv/tree/state/userdata", "/../state/userdata"},
        {"/srv/tree/device/inside/", "/inside"},
        {"/srv/tree/device", "/"},
        {"/var/lib/x", "/../../../var/lib/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const std::string system = platform::SystemPathOfHostFolder(c.host);
        EXPECT_EQ(system, c.system);
    }
    EXPECT_EQ(platform::MapSystemPath(platform::SystemPathOfHostFolder("/var/lib/x").c_str()),
              "/srv/tree/device/../../../var/lib/x");
    platform::SetDeviceRoot("");
}

}  // namespace
