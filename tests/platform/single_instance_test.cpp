/*
 * Tests the two parts that keep a program to one instance: a lock file that one holder owns at a
 * time, and a Unix socket through which a later start hands its text to the running one. Locks are
 * tried from several objects and from a child process that gets killed. For the socket, a listener
 * passes each connection's text to RECEIVED, on which the test thread waits before it compares.
 * Raw clients send malformed messages that the regular connection class would not produce. Each
 * test works in a temporary folder of its own, so fixed names do not collide.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "tests/support/test_support.h"

namespace {

// The environment variable that tells the child process which folder to lock in. It is unset in an
// ordinary run, which makes the child's test skip itself.
const char* const CHILD_FOLDER = "MERGEBOX_TEST_LOCK_FOLDER";

// What the listener handed over, for the test thread to wait on.
struct RECEIVED {
    // Guards `texts` and `ready`, which the listener's callbacks and the test thread both use.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::u16string> texts;  // "<null>" for a hand-over without text
    // Consulted only when a test passes Ready to the listener.
    bool ready = true;

    // Keeps a null text apart from an empty one, since the tests expect different results for a
    // connection that sent nothing and one that sent an empty text. The length is taken as given,
    // without looking for a terminator.
    static void Receive(const char16_t* text, size_t length, void* context) {
        RECEIVED* self = static_cast<RECEIVED*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->texts.push_back(text ? std::u16string(text, length) : u"<null>");
        self->changed.notify_all();
    }
    static bool Ready(void* context) {
        RECEIVED* self = static_cast<RECEIVED*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        return self->ready;
    }
    // Waits for a total since the start, not for new arrivals, so a text that came before the call
    // counts too. Returns false when the time runs out.
    bool WaitFor(size_t count, int ms = 5000) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(ms), [&] { return texts.size() >= count; });
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    std::vector<std::u16string> Texts() {
        std::lock_guard<std::mutex> guard(lock);
        return texts;
    }
};

// A raw client that sends whatever bytes it is given.
int ConnectRaw(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies one byte less than the field holds; the zeroed record then supplies the terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Returns nothing because ASSERT needs a void function; a failure ends this helper but not the
// calling test. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end
// the test program.
void SendRaw(int fd, const std::string& bytes) {
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

// The byte count that precedes a text, lowest byte first: 70000 is 0x11170 and becomes 70 11 01
// 00.
std::string Count(uint32_t bytes) {
    std::string count(4, '\0');
    for (int i = 0; i < 4; ++i) count[i] = char(bytes >> (8 * i));
    return count;
}

TEST(InstanceLock, OneHolderAtATime) {
    testing_support::TempDir dir;
    platform::INSTANCE_LOCK first;
    platform::INSTANCE_LOCK second;
    EXPECT_EQ(first.TryTake(), platform::WAIT_FAILED) << "not open";
    ASSERT_TRUE(first.Open(dir.path(), "Mergebox"));
    ASSERT_TRUE(second.Open(dir.path(), "Mergebox"));
    EXPECT_EQ(first.TryTake(), platform::WAIT_OBJECT_0);
    // Taking it twice does not count up: the single Release below is enough for the other object
    // to get it.
    EXPECT_EQ(first.TryTake(), platform::WAIT_OBJECT_0) << "the holder takes it again";
    EXPECT_EQ(second.TryTake(), platform::WAIT_TIMEOUT);
    first.Release();
    EXPECT_EQ(second.TryTake(), platform::WAIT_OBJECT_0) << "given back properly: not abandoned";
    // Closing while owning gives the lock back as Release does, so the next taker sees an ordinary
    // success and not an abandoned lock.
    second.Close();
    EXPECT_FALSE(second.IsOwned());
    EXPECT_EQ(first.TryTake(), platform::WAIT_OBJECT_0);

    struct stat info;
    ASSERT_EQ(stat(dir.file("Mergebox.lock").c_str(), &info), 0);
    // Only the owner may read or write the lock file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A missing folder makes Open fail; it is not created.
    EXPECT_FALSE(platform::INSTANCE_LOCK().Open(dir.file("missing"), "Mergebox"));
}

// Runs in a child process: takes the lock, tells the parent and waits to
// be killed.
TEST(InstanceLockChild, HoldUntilKilled) {
    const char* folder = std::getenv(CHILD_FOLDER);
    if (!folder) GTEST_SKIP() << "only as the child of KilledOwnerLeavesItAbandoned";
    platform::INSTANCE_LOCK lock;
    ASSERT_TRUE(lock.Open(folder, "Mergebox"));
    ASSERT_EQ(lock.TryTake(), platform::WAIT_OBJECT_0);
    // Written only once the lock is held, so the parent cannot go on too early.
    testing_support::WriteFile(std::string(folder) + "/held", "1");
    // Ends the child by itself after 30 seconds if the parent fails before killing it.
    platform::Sleep(30000);
}

TEST(InstanceLock, AKilledOwnerLeavesItAbandoned) {
    testing_support::TempDir dir;
    // The child inherits the environment at launch, so this is set just before and removed right
    // after, or later tests would see it.
    setenv(CHILD_FOLDER, dir.path().c_str(), 1);
    char self[4096];
    // readlink writes no terminator, hence the byte kept free and the zero stored at the returned
    // length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    // Starts this same test program again, filtered down to the one test that holds the lock.
    const platform::LAUNCH_RESULT child =
        platform::LaunchProcess(self, {self, "--gtest_filter=InstanceLockChild.HoldUntilKilled"}, "");
    unsetenv(CHILD_FOLDER);
    ASSERT_EQ(child.status, platform::LAUNCH_STARTED);
    // Polls for up to 5 seconds, 500 times 10 ms.
    for (int i = 0; i < 500 && testing_support::ReadFile(dir.file("held")).empty(); ++i) platform::Sleep(10);
    ASSERT_EQ(testing_support::ReadFile(dir.file("held")), "1");

    platform::INSTANCE_LOCK lock;
    ASSERT_TRUE(lock.Open(dir.path(), "Mergebox"));
    EXPECT_EQ(lock.TryTake(), platform::WAIT_TIMEOUT);
    ASSERT_EQ(kill(pid_t(child.processId), SIGKILL), 0);
    // kill only sends the signal. The lock comes free when the process has really ended, so trying
    // before that could still time out.
    EXPECT_EQ(platform::WaitForSingleObject(child.process, 10000), platform::WAIT_OBJECT_0);
    platform::CloseHandle(child.process);
    // An abandoned lock is owned by the one who took it; the result only adds that the last holder
    // never gave it back.
    EXPECT_EQ(lock.TryTake(), platform::WAIT_ABANDONED_0);
    // Closing it properly clears that mark, so the next object gets a plain success.
    lock.Close();
    EXPECT_EQ(platform::INSTANCE_LOCK().TryTake(), platform::WAIT_FAILED);
    platform::INSTANCE_LOCK next;
    ASSERT_TRUE(next.Open(dir.path(), "Mergebox"));
    EXPECT_EQ(next.TryTake(), platform::WAIT_OBJECT_0);
}

TEST(InstanceSocket, HandsTextsOverOnePerConnection) {
    testing_support::TempDir dir;
    RECEIVED received;
    // Without a Ready function the listener takes connections at once.
    platform::INSTANCE_LISTENER* listener =
        platform::INSTANCE_LISTENER::Start(dir.path(), "mergebox.class", &RECEIVED::Receive, nullptr, &received);
    ASSERT_NE(listener, nullptr);
    struct stat info;
    ASSERT_EQ(stat(dir.file("mergebox.class").c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::u16string line = u"-LCID:1033 \"a b\" \u00e9";
    platform::INSTANCE_CONNECTION* connection = platform::INSTANCE_CONNECTION::Connect(dir.path(), "mergebox.class");
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->SendText(line.data(), line.size()));
    delete connection;
    ASSERT_TRUE(received.WaitFor(1));

    // An empty text, then a connection that sends nothing at all.
    connection = platform::INSTANCE_CONNECTION::Connect(dir.path(), "mergebox.class");
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->SendText(u"", 0));
    delete connection;
    // Connects and hangs up without a word. That still counts as a hand-over, with a null text, so
    // a bare second start is noticed.
    delete platform::INSTANCE_CONNECTION::Connect(dir.path(), "mergebox.class");
    ASSERT_TRUE(received.WaitFor(3));
    EXPECT_EQ(received.Texts(), (std::vector<std::u16string>{line, u"", u"<null>"}));

    // Too long a text is refused by the sender.
    const std::u16string huge(platform::INSTANCE_LISTENER::MAX_TEXT_BYTES / 2 + 1, u'x');
    // The text is one UTF-16 unit longer than half the byte limit, so its bytes exceed the limit.
    connection = platform::INSTANCE_CONNECTION::Connect(dir.path(), "mergebox.class");
    EXPECT_FALSE(connection->SendText(huge.data(), huge.size()));
    delete connection;
    // The refused text still leaves a connection that was opened and closed, which arrives as the
    // fourth hand-over.
    ASSERT_TRUE(received.WaitFor(4));
    delete listener;
    EXPECT_NE(stat(dir.file("mergebox.class").c_str(), &info), 0) << "the socket file goes with the listener";
    EXPECT_EQ(platform::INSTANCE_CONNECTION::Connect(dir.path(), "mergebox.class"), nullptr);
}

// Sends hand-made messages, each a 4-byte count followed by UTF-16 bytes. A count that is too
// large, odd or not met by the bytes that follow must give a null text, never a partial one.
TEST(InstanceSocket, ReadsNeverPastTheByteCount) {
    testing_support::TempDir dir;
    RECEIVED received;
    platform::INSTANCE_LISTENER* listener =
        platform::INSTANCE_LISTENER::Start(dir.path(), "mergebox.class", &RECEIVED::Receive, nullptr, &received);
    ASSERT_NE(listener, nullptr);
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string expected;
    };
    // Lengths are given explicitly because the texts contain zero bytes, at which a plain literal
    // would end. In the first row a count of 4 covers two units, so "cd" is left unread.
    const Case cases[] = {
        {"more bytes than counted: the rest is not read", Count(4) + std::string("a\0b\0c\0d\0", 8), u"ab"},
        {"a count above 64 KB", Count(70000) + std::string(64, 'x'), u"<null>"},
        {"an odd count", Count(3) + std::string("abc"), u"<null>"},
        {"cut short", Count(10) + std::string("a\0", 2), u"<null>"},
        {"a cut count", std::string("\x02\0", 2), u"<null>"},
    };
    size_t expected = 0;
    for (const Case& c : cases) {
        const int fd = ConnectRaw(dir.file("mergebox.class"));
        ASSERT_GE(fd, 0) << c.what;
        SendRaw(fd, c.bytes);
        // Ends the sending side, so a listener still expecting bytes sees the end of the message
        // instead of waiting for more.
        shutdown(fd, SHUT_WR);
        ASSERT_TRUE(received.WaitFor(++expected)) << c.what;
        close(fd);
        // One connection is finished before the next begins, so the last text belongs to this
        // case.
        EXPECT_EQ(received.Texts().back(), c.expected) << c.what;
    }
    delete listener;
}

TEST(InstanceSocket, ConnectionsWaitUntilTheListenerIsReady) {
    testing_support::TempDir dir;
    RECEIVED received;
    // Needs no lock yet, as the listener that reads it has not been started.
    received.ready = false;
    platform::INSTANCE_LISTENER* listener = platform::INSTANCE_LISTENER::Start(
        dir.path(), "mergebox.class", &RECEIVED::Receive, &RECEIVED::Ready, &received);
    ASSERT_NE(listener, nullptr);
    platform::INSTANCE_CONNECTION* connection = platform::INSTANCE_CONNECTION::Connect(dir.path(), "mergebox.class");
    ASSERT_NE(connection, nullptr) << "a waiting connection is still a found instance";
    EXPECT_TRUE(connection->SendText(u"early", 5));
    delete connection;
    // Three polling periods without a hand-over show that the listener really asks Ready and holds
    // the connection back.
    EXPECT_FALSE(received.WaitFor(1, 3 * int(platform::INSTANCE_LISTENER::READY_POLL_MS)));
    {
        std::lock_guard<std::mutex> guard(received.lock);
        received.ready = true;
    }
    ASSERT_TRUE(received.WaitFor(1));
    EXPECT_EQ(received.Texts(), std::vector<std::u16string>{u"early"}) << "nothing sent early is lost";
    delete listener;  // ends its thread although it is between polls
}

TEST(InstanceSocket, ReplacesAStaleSocketAndRefusesPathsThatDoNotFit) {
    testing_support::TempDir dir;
    // A socket file left behind by an instance that died.
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, dir.file("mergebox.class").c_str(), sizeof address.sun_path - 1);
    // bind creates the socket file and close leaves it there. As listen was never called, a
    // connection to it is refused.
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
    EXPECT_EQ(platform::INSTANCE_CONNECTION::Connect(dir.path(), "mergebox.class"), nullptr)
        << "nobody listens on a stale socket";
    RECEIVED received;
    platform::INSTANCE_LISTENER* listener =
        platform::INSTANCE_LISTENER::Start(dir.path(), "mergebox.class", &RECEIVED::Receive, nullptr, &received);
    ASSERT_NE(listener, nullptr);
    platform::INSTANCE_CONNECTION* connection = platform::INSTANCE_CONNECTION::Connect(dir.path(), "mergebox.class");
    ASSERT_NE(connection, nullptr);
    delete connection;
    delete listener;

    // Another kind of file of that name is not replaced.
    testing_support::WriteFile(dir.file("other"), "data");
    // Only a leftover socket may be replaced; an ordinary file makes the start fail and keeps its
    // content.
    EXPECT_EQ(platform::INSTANCE_LISTENER::Start(dir.path(), "other", &RECEIVED::Receive, nullptr, &received),
              nullptr);
    EXPECT_EQ(testing_support::ReadFile(dir.file("other")), "data");

    // 120 characters alone exceed the 108 bytes Linux has for a socket path. Such a path gives an
    // empty result instead of a shortened one, which could name a different file.
    const std::string deep = dir.path() + "/" + std::string(120, 'd');
    EXPECT_EQ(platform::InstanceSocketPath(deep, "mergebox.class"), "");
    EXPECT_EQ(platform::INSTANCE_LISTENER::Start(deep, "mergebox.class", &RECEIVED::Receive, nullptr, &received),
              nullptr);
    EXPECT_EQ(platform::INSTANCE_CONNECTION::Connect(deep, "mergebox.class"), nullptr);
}

TEST(InstanceSocket, RefusesAPeerOfAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs to start a process as another user";
    testing_support::TempDir dir;
    RECEIVED received;
    platform::INSTANCE_LISTENER* listener =
        platform::INSTANCE_LISTENER::Start(dir.path(), "mergebox.class", &RECEIVED::Receive, nullptr, &received);
    ASSERT_NE(listener, nullptr);
    // Opened up on purpose so that the other user gets as far as the check.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // Connecting to a Unix socket needs write permission on its file, which the usual 0600 denies
    // to others.
    ASSERT_EQ(chmod(dir.file("mergebox.class").c_str(), 0666), 0);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, dir.file("mergebox.class").c_str(), sizeof address.sun_path - 1);
    // Address and message are built before the fork. The child of a program with several threads
    // must not allocate, since another thread may have held the allocator's lock at that moment.
    const std::string message = Count(4) + std::string("h\0i\0", 4);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The group is dropped before the user, because without root the process could no longer
    // change it. The exit codes tell the steps apart: 2 for the change of user, 3 for the
    // connection.
    if (child == 0) {
        // Only system calls from here on.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(3);
        // The listener may already have hung up: what is sent does not count.
        (void)send(fd, message.data(), message.size(), MSG_NOSIGNAL);
        // Skips destructors and exit handlers, which would otherwise act on the folder and
        // listener that belong to the parent.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not connect";
    // The child may exit before the listener has looked at its connection, so the count is polled
    // for up to 5 seconds.
    for (int i = 0; i < 500 && listener->GetRefusedCount() == 0; ++i) platform::Sleep(10);
    EXPECT_EQ(listener->GetRefusedCount(), 1u);

    // A peer of this user still gets through afterwards.
    platform::INSTANCE_CONNECTION* connection = platform::INSTANCE_CONNECTION::Connect(dir.path(), "mergebox.class");
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->SendText(u"mine", 4));
    delete connection;
    ASSERT_TRUE(received.WaitFor(1));
    EXPECT_EQ(received.Texts(), std::vector<std::u16string>{u"mine"}) << "nothing of the other user arrived";
    delete listener;
}

}  // namespace
