/*
 * Checks how windows are made visible to other processes of the same user, and how a process is
 * opened by its id. Each published window has a socket in a private folder, through which other
 * processes ask about it and get an encoded answer. The folder must be set before a window is
 * created. Two tests fork a child that changes to another user, once as the one answering and once
 * as the one asking, and both must be turned away. The rest cover opened process handles and the
 * decoding of answers.
 */
#include "platform/published_windows.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/peer_window_messages.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "platform/window.h"
#include "tests/support/test_support.h"

namespace published_windows_test {

using testing_support::TempDir;

platform::LRESULT Plain(platform::HWND window, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
    return platform::DefWindowProc(window, message, wParam, lParam);
}

// A titled window of this program, published while it exists.
class TITLED_WINDOW {
public:
    // The class must be registered before a window can name it. Creation may fail and leave null,
    // which the caller has to check through Get().
    TITLED_WINDOW() {
        platform::WNDCLASS windowClass;
        windowClass.wndProc = &Plain;
        windowClass.className = u"published.test";
        platform::RegisterClass(&windowClass);
        window_ = platform::CreateWindowEx(0, u"published.test", u"Published", 0, 0, 0, 10, 10, nullptr, nullptr);
    }
    // The window goes before its class, the reverse of creation.
    ~TITLED_WINDOW() {
        platform::DestroyWindow(window_);
        platform::UnregisterClass(u"published.test");
    }
    platform::HWND Get() const { return window_; }

private:
    platform::HWND window_;
};

// Counts sockets only, so other files in the folder do not matter.
size_t SocketCount(const std::string& folder) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) count += entry.is_socket() ? 1 : 0;
    return count;
}

TEST(PublishedWindows, AWindowIsPublishedOnlyInAFolderOfThisUserAloneAndWithdrawnWithIt) {
    TempDir dir;
    const std::string folder = dir.file("windows");
    platform::SetPublishedWindowFolder(folder);
    {
        TITLED_WINDOW window;
        ASSERT_NE(window.Get(), nullptr);
        struct stat info;
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        // The folder did not exist before, so this is the mode it was created with. The mask drops
        // the file type bits that st_mode also holds.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(SocketCount(folder), 1u);
    }
    EXPECT_EQ(SocketCount(folder), 0u);

    // A folder others may enter, or a link to a folder, is not used.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    {
        TITLED_WINDOW window;
        EXPECT_EQ(SocketCount(folder), 0u);
    }
    // Back to the accepted mode, so that the link alone is the reason for the refusal below.
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    const std::string link = dir.file("link");
    std::filesystem::create_directory_symlink(folder, link);
    platform::SetPublishedWindowFolder(link);
    {
        TITLED_WINDOW window;
        EXPECT_EQ(SocketCount(folder), 0u);
    }
    platform::SetPublishedWindowFolder(std::string());
}

TEST(PublishedWindows, AWindowOfAnotherUserIsNeverFound) {
    // Only root may bind a socket and then change to another user id.
    if (geteuid() != 0) GTEST_SKIP() << "needs to start a process as another user";
    TempDir dir;
    const std::string folder = dir.file("windows");
    platform::SetPublishedWindowFolder(folder);
    EXPECT_EQ(platform::FindWindow(u"NAVI", nullptr), nullptr);  // makes the folder
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Filled in before the fork, because the child may make only system calls. Copying one byte
    // less than the size into a zeroed struct keeps the path terminated.
    std::strncpy(address.sun_path, (folder + "/w1-1").c_str(), sizeof address.sun_path - 1);
    // Tells the parent that the child is listening. Without it the search could run too early and
    // find nothing for the wrong reason.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here on. Bound in the folder as this user,
        // listening as the other one: its peer credentials are the other's.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
        // The group must change first, since after setuid the process may no longer change it.
        // Linux records the credentials of a listening socket at listen(), so that call has to
        // come after both.
        if (setgid(65534) != 0 || setuid(65534) != 0 || listen(fd, 4) != 0) _exit(3);
        const char one = 1;
        if (write(ready[1], &one, 1) != 1) _exit(4);
        // Answers whoever asks: focused, class "NAVI", title "NAVI".
        static const unsigned char answer[] = {1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 'N', 0, 'A', 0, 'V', 0, 'I', 0,
                                               4, 0, 0, 0, 'N', 0, 'A', 0, 'V', 0, 'I', 0};
        // One round for each of the parent's two queries below. The child ends normally only after
        // both have connected, so its exit code also proves that the socket was really tried.
        for (int i = 0; i < 2; ++i) {
            const int connection = accept(fd, nullptr, nullptr);
            if (connection < 0) _exit(5);
            unsigned char request[16];
            // MSG_WAITALL collects the whole 16-byte request, and a shorter one gets no answer.
            if (recv(connection, request, sizeof request, MSG_WAITALL) == sizeof request) {
                (void)send(connection, answer, sizeof answer, MSG_NOSIGNAL);
            }
            close(connection);
        }
        _exit(0);
    }
    char one = 0;
    ASSERT_EQ(read(ready[0], &one, 1), 1);
    // The child claims the wanted class and the focus, so it would satisfy both queries if its
    // user were not checked.
    EXPECT_EQ(platform::FindWindow(u"NAVI", nullptr), nullptr);
    EXPECT_EQ(platform::GetDesktopForegroundWindow(), nullptr);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Each failing step in the child has its own exit code, and the printed status tells which one
    // it was.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(ready[0]);
    close(ready[1]);
    platform::SetPublishedWindowFolder(std::string());
}

TEST(PublishedWindows, APeerOfAnotherUserIsNotServed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs to start a process as another user";
    TempDir dir;
    const std::string folder = dir.file("windows");
    platform::SetPublishedWindowFolder(folder);
    TITLED_WINDOW window;
    ASSERT_EQ(SocketCount(folder), 1u);
    std::string socketPath;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) socketPath = entry.path().string();
    // Opened up on purpose so that the other user gets as far as the check.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // The other user needs search permission on both folders and write permission on the socket to
    // connect. This has to come after the window is published, because a folder with mode 0755 is
    // not used for publishing.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(socketPath.c_str(), 0666), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(3);
        // The remaining 15 bytes are zero. The request has its full length, so a short one cannot
        // be the reason for the refusal.
        const unsigned char query[16] = {1};
        (void)send(fd, query, sizeof query, MSG_NOSIGNAL);
        // Ends with 0 when the connection closes or fails before four bytes arrive, and with 4
        // when an answer comes.
        unsigned char answer[4];
        // Hung up on without an answer.
        _exit(recv(fd, answer, sizeof answer, MSG_WAITALL) <= 0 ? 0 : 4);
    }
    int status = 0;
    // This thread is blocked here while the child waits to be hung up on, so the socket must be
    // served without the help of this thread.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    platform::SetPublishedWindowFolder(std::string());
}

TEST(OpenedProcess, IsWaitableKilledWithTheGivenCodeAndNamesItsExecutable) {
    const platform::LAUNCH_RESULT launched = platform::LaunchProcess("/bin/sleep", {"sleep", "30"}, "");
    ASSERT_NE(launched.process, nullptr);
    // A second handle to the same process, found by its id alone. Both handles see the end, and
    // each has to be closed.
    platform::HANDLE opened = platform::OpenProcess(launched.processId);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(platform::GetProcessId(opened), launched.processId);
    // /bin/sleep may be reached through links, while the process reports the real file, so the
    // expected path is resolved first.
    EXPECT_EQ(std::filesystem::path(platform::GetProcessExecutable(opened)), std::filesystem::canonical("/bin/sleep"));
    uint32_t code = 0;
    ASSERT_TRUE(platform::GetExitCodeProcess(opened, &code));
    EXPECT_EQ(code, platform::STILL_ACTIVE);
    EXPECT_EQ(platform::WaitForSingleObject(opened, 50), platform::WAIT_TIMEOUT);

    // The code given here becomes the exit code, in place of the 128 + 9 that a process killed by
    // signal 9 otherwise reports.
    EXPECT_TRUE(platform::KillProcess(opened, 1));
    ASSERT_EQ(platform::WaitForSingleObject(opened, 10000), platform::WAIT_OBJECT_0);
    ASSERT_TRUE(platform::GetExitCodeProcess(opened, &code));
    EXPECT_EQ(code, 1u);
    // Ended: nothing to name, nothing to signal.
    EXPECT_EQ(platform::GetProcessExecutable(opened), "");
    // TerminateProcess, in contrast, returns true for a process that has already ended.
    EXPECT_FALSE(platform::KillProcess(opened, 1));
    ASSERT_EQ(platform::WaitForSingleObject(launched.process, 10000), platform::WAIT_OBJECT_0);
    platform::CloseHandle(opened);
    platform::CloseHandle(launched.process);
    EXPECT_EQ(platform::OpenProcess(0), nullptr);
}

}  // namespace published_windows_test

namespace published_windows_test {

TEST(PeerWindowMessages, AnswersDecodeOnlyWhenWholeAndWithinTheirLimits) {
    platform::PEER_WINDOW_INFO info;
    info.focused = true;
    info.className = u"navi.class";
    info.title = u"NAVI";
    const std::vector<unsigned char> good = platform::EncodePeerAnswer(true, &info);
    std::vector<unsigned char> longName = good;
    // The name has 10 units. Setting the low byte of its count to 0xFF claims 255, far more than
    // the answer holds.
    longName[8] = 0xFF;  // the class name's unit count
    std::vector<unsigned char> trailing = good;
    trailing.push_back(0);
    struct CASE {
        const char* name;
        std::vector<unsigned char> bytes;
        bool decodes;
    };
    const CASE cases[] = {
        {"whole", good, true},
        {"cut short", std::vector<unsigned char>(good.begin(), good.end() - 1), false},
        {"bytes after it", trailing, false},
        {"a name too long", longName, false},
        {"refused", platform::EncodePeerAnswer(false, &info), false},
        {"empty", {}, false},
    };
    // An answer must be used up exactly: one byte less or one byte more makes it invalid. A
    // refusal does not decode even though info was passed to the encoder.
    for (const CASE& c : cases) {
        platform::PEER_WINDOW_INFO decoded;
        EXPECT_EQ(platform::DecodePeerAnswer(c.bytes.data(), c.bytes.size(), &decoded), c.decodes) << c.name;
        // The decoded fields are looked at only after success, and nothing is expected of them
        // after a failure.
        if (c.decodes) {
            EXPECT_TRUE(decoded.focused);
            EXPECT_EQ(decoded.className, info.className);
            EXPECT_EQ(decoded.title, info.title);
        }
    }
    // Without info the answer says only that the request was done. It decodes with a null target,
    // while an answer that carries window data does not.
    const std::vector<unsigned char> done = platform::EncodePeerAnswer(true, nullptr);
    EXPECT_TRUE(platform::DecodePeerAnswer(done.data(), done.size(), nullptr));
    EXPECT_FALSE(platform::DecodePeerAnswer(good.data(), good.size(), nullptr));
}

}  // namespace published_windows_test
