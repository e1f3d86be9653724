#include "platform/device_root.h"

#include "platform/debugger.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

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
    // The climb is taken as the root's text reads, as the system path was
    // made: the host path is the folder itself.
    for (const char* host : {"/var/lib/x", "/srv/tree/state/userdata", "/srv/tree/device/inside"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(platform::MapSystemPath(platform::SystemPathOfHostFolder(host).c_str()), host);
    }
    EXPECT_EQ(platform::MapSystemPath("\\..\\..\\..\\..\\..\\etc"), "/etc");
    EXPECT_EQ(platform::MapSystemPath("/../x/../y"), "/srv/tree/x/../y");
    EXPECT_EQ(platform::MapSystemPath("/..x/y"), "/srv/tree/device/..x/y");
    platform::SetDeviceRoot("");
}

// A thread that maps paths while another one ends the process (a fatal
// error in the middle of a run) still finds the root: the process ends with
// its own status instead of a fault or a hang in the exit handlers.
TEST(DeviceRoot, AThreadMappingPathsWhileTheProcessExitsFindsTheRootIntact) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Longer than a string keeps in place: the text lies on the heap.
        platform::SetDeviceRoot("/srv/device/a-root-with-a-long-name");
        static std::atomic<bool> mapping{false};
        std::thread([] {
            for (;;) {
                if (platform::MapSystemPath("\\a\\b").empty()) _exit(3);
                mapping.store(true);
            }
        }).detach();
        while (!mapping.load()) {
        }
        std::exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the process did not end";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
