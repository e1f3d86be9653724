/*
 * Checks that HANDLE_OWNER closes its event handle exactly once and leaves it open after release.
 * Each table row passes a fresh event through one way of ending ownership and returns the handle
 * it expects to survive, or null. The shared loop then probes the event with a zero-timeout wait
 * and tries to close it, which must succeed only for a surviving handle.
 */
#include "basic/handle_owner.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/event.h"
#include "platform/wait.h"

namespace {

using platform::HANDLE;

// A closed handle is refused by every call, so a wait tells whether the
// owner has closed it.
bool IsOpen(HANDLE handle) { return platform::WaitForSingleObject(handle, 0) != platform::WAIT_FAILED; }

TEST(HandleOwner, ClosesItsHandleOnceWhenTheLastOwnerLetsGo) {
    struct CASE {
        const char* name;
        // Runs with a fresh event; answers the handle that must still be open
        // afterwards (the caller closes it), or null.
        std::function<HANDLE(HANDLE event)> run;
    };
    const CASE cases[] = {
        {"scope exit",
         [](HANDLE event) {
             HANDLE_OWNER owner(event);
             EXPECT_TRUE(IsOpen(owner.get()));
             return HANDLE(nullptr);
         }},
        {"reset",
         [](HANDLE event) {
             HANDLE_OWNER owner(event);
             owner.reset();
             EXPECT_FALSE(IsOpen(event));
             owner.reset();
             return HANDLE(nullptr);
         }},
        {"moved owner",
         [](HANDLE event) {
             HANDLE_OWNER first(event);
             {
                 HANDLE_OWNER second(std::move(first));
                 first.reset();  // moved-from: closes nothing
                 EXPECT_TRUE(IsOpen(event));
             }
             return HANDLE(nullptr);
         }},
        {"move assignment closes the target's handle",
         [](HANDLE event) {
             HANDLE other = platform::CreateEvent(true, false);
             HANDLE_OWNER target(other);
             HANDLE_OWNER source(event);
             // The old handle must be closed by the assignment itself, not later when target is
             // destroyed; the incoming one stays open until then.
             target = std::move(source);
             EXPECT_FALSE(IsOpen(other));
             EXPECT_TRUE(IsOpen(event));
             return HANDLE(nullptr);
         }},
        {"release hands the handle on",
         [](HANDLE event) {
             HANDLE_OWNER owner(event);
             // The owner is destroyed after this value is taken, so if it still held the handle,
             // the CloseHandle in the loop would fail.
             return owner.release();
         }},
    };
    for (const CASE& c : cases) {
        HANDLE event = platform::CreateEvent(true, false);
        ASSERT_NE(event, nullptr);
        HANDLE kept = c.run(event);
        if (kept) {
            EXPECT_TRUE(platform::CloseHandle(kept)) << c.name;
        } else {
            EXPECT_FALSE(IsOpen(event)) << c.name;
            EXPECT_FALSE(platform::CloseHandle(event)) << c.name << ": closed once already";
        }
    }
}

TEST(HandleOwner, ClosesOnlyItsOwnReference) {
    HANDLE event = platform::CreateEvent(true, false);
    // A second handle to the same event. Closing the first must leave the event alive, which
    // setting and waiting on it through the copy proves.
    HANDLE copy = platform::DuplicateHandle(event);
    { HANDLE_OWNER owner(event); }
    EXPECT_FALSE(IsOpen(event));
    EXPECT_TRUE(platform::SetEvent(copy));
    EXPECT_EQ(platform::WaitForSingleObject(copy, 0), platform::WAIT_OBJECT_0);
    EXPECT_TRUE(platform::CloseHandle(copy));
}

TEST(HandleOwner, AnEmptyOwnerClosesNothing) {
    HANDLE_OWNER owner;
    EXPECT_EQ(owner.get(), nullptr);
    EXPECT_FALSE(owner);
    owner.reset();
}

}  // namespace
