/*
 * Checks how resetting a CALLBACK_HOLDER tells its owner to let a registration go. A recording
 * owner notes which holder it was passed and what that holder contained during the call. The
 * holder must then be empty, and a further reset must not reach the owner again.
 */
#include "kvcore/interface/callback_holder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RECORDING_OWNER : public CALLBACK_OWNER {
public:
    struct CALL {
        CALLBACK_HOLDER* passed;
        CALLBACK_OWNER* owner;  // as the owner saw it during the call
        void* cookie;
        int code;
    };
    void ReleaseHolder(CALLBACK_HOLDER* holder, int code) override {
        // Copies the fields during the call, because the holder's owner is cleared by the time
        // Reset returns.
        calls.push_back({holder, holder->owner, holder->cookie, code});
    }
    std::vector<CALL> calls;
};

TEST(CallbackHolder, ResetPassesTheHolderItselfOnlyForCodesTwoAndFour) {
    struct Case {
        int code;
        bool passesItself;
    };
    // Code 3 contains the bit of 2 and passes the holder itself, whereas 1 and 8 do not. In the
    // other cases the owner gets a different holder with the same contents.
    const Case cases[] = {{0, false}, {1, false}, {2, true}, {4, true}, {3, true}, {8, false}};
    for (const Case& c : cases) {
        RECORDING_OWNER owner;
        int cookie = 0;
        CALLBACK_HOLDER holder(&owner, &cookie);
        holder.Reset(c.code);
        ASSERT_EQ(owner.calls.size(), 1u) << c.code;
        EXPECT_EQ(owner.calls[0].passed == &holder, c.passesItself) << c.code;
        EXPECT_EQ(owner.calls[0].owner, &owner) << c.code;
        EXPECT_EQ(owner.calls[0].cookie, &cookie) << c.code;
        EXPECT_EQ(owner.calls[0].code, c.code);
        EXPECT_EQ(holder.owner, nullptr);
        EXPECT_EQ(holder.cookie, &cookie);  // the cookie keeps its value
        EXPECT_TRUE(holder.IsEmpty());
    }
}

TEST(CallbackHolder, AnEmptyOrAlreadyResetHolderReleasesNothing) {
    RECORDING_OWNER owner;
    CALLBACK_HOLDER empty;
    EXPECT_EQ(empty.owner, nullptr);
    EXPECT_EQ(empty.cookie, nullptr);
    empty.Reset(2);

    CALLBACK_HOLDER holder(&owner, &owner);
    CALLBACK_HOLDER copy = holder;
    holder.Reset(0);
    // The first reset cleared the owner, so this one has nobody to call.
    holder.Reset(0);
    EXPECT_EQ(owner.calls.size(), 1u);
    // A copy is a second handle to the same registration.
    EXPECT_FALSE(copy.IsEmpty());
}

}  // namespace
