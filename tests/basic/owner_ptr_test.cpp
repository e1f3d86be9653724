#include "basic/owner_ptr.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "basic/input_stream.h"
#include "basic/kvstring.h"

namespace owner_ptr_test {

namespace {

// Counts the calls that free it; nothing is really freed, so a second call
// shows up as a count of 2 instead of a crash.
struct COUNTED {
    int destroys = 0;
    int releases = 0;
    void Destroy() { ++destroys; }
    void Release() { ++releases; }
};

// What a test does with the owner of `a`; `b` is a second object.
struct LIFETIME_CASE {
    const char* name;
    std::function<void(COUNTED& a, COUNTED& b)> run;
    int aCalls;  // calls on `a` once everything has left scope
    int bCalls;
};

template <typename OWNER>
std::vector<LIFETIME_CASE> LifetimeCases() {
    return {
        {"scope exit", [](COUNTED& a, COUNTED&) { OWNER owner(&a); }, 1, 0},
        {"reset to none",
         [](COUNTED& a, COUNTED&) {
             OWNER owner(&a);
             owner.reset();
             owner.reset();
         },
         1, 0},
        {"reset to another",
         [](COUNTED& a, COUNTED& b) {
             OWNER owner(&a);
             owner.reset(&b);
         },
         1, 1},
        {"move construction",
         [](COUNTED& a, COUNTED&) {
             OWNER first(&a);
             OWNER second(std::move(first));
             EXPECT_EQ(first.get(), nullptr);
             EXPECT_EQ(second.get(), &a);
         },
         1, 0},
        {"move assignment frees the target's object",
         [](COUNTED& a, COUNTED& b) {
             OWNER first(&a);
             OWNER second(&b);
             second = std::move(first);
         },
         1, 1},
        {"moved-from owner reset",
         [](COUNTED& a, COUNTED&) {
             OWNER first(&a);
             OWNER second(std::move(first));
             first.reset();
         },
         1, 0},
        {"release hands the object on",
         [](COUNTED& a, COUNTED&) {
             OWNER owner(&a);
             EXPECT_EQ(owner.release(), &a);
             EXPECT_EQ(owner.get(), nullptr);
         },
         0, 0},
        {"empty owner", [](COUNTED&, COUNTED&) { OWNER owner; }, 0, 0},
    };
}

TEST(DestroyPtr, CallsDestroyExactlyOnceByTheLastOwner) {
    for (const LIFETIME_CASE& c : LifetimeCases<DESTROY_PTR<COUNTED>>()) {
        COUNTED a, b;
        c.run(a, b);
        EXPECT_EQ(a.destroys, c.aCalls) << c.name;
        EXPECT_EQ(b.destroys, c.bCalls) << c.name;
        EXPECT_EQ(a.releases + b.releases, 0) << c.name;
    }
}

TEST(ReleasePtr, CallsReleaseExactlyOnceByTheLastOwner) {
    for (const LIFETIME_CASE& c : LifetimeCases<RELEASE_PTR<COUNTED>>()) {
        COUNTED a, b;
        c.run(a, b);
        EXPECT_EQ(a.releases, c.aCalls) << c.name;
        EXPECT_EQ(b.releases, c.bCalls) << c.name;
        EXPECT_EQ(a.destroys + b.destroys, 0) << c.name;
    }
}

// A real reference-counted object: the owner's reference is the last one,
// so the object is gone when the owner is (the sanitizers see a second
// release as a use after free, a missing one as a leak).
class PROBE_STREAM final : public INPUT_STREAM {
public:
    explicit PROBE_STREAM(int* alive) : alive_(alive) { ++*alive_; }
    ~PROBE_STREAM() override { --*alive_; }
    bool ReadText(CSTRING&) override { return false; }
    bool Read(void*, uint32_t) override { return false; }
    uint32_t GetSize() const override { return 0; }
    void ReadSubStream(INPUT_STREAM*& out, uint32_t) override { out = nullptr; }
    uint32_t GetPosition() const override { return 0; }
    bool Seek(int64_t) override { return false; }

private:
    int* alive_;
};

TEST(ReleasePtr, GivesBackTheOwnersReferenceOfARealObject) {
    int alive = 0;
    {
        auto* stream = new PROBE_STREAM(&alive);
        stream->AddRef();
        RELEASE_PTR<INPUT_STREAM> owner(stream);
        stream->AddRef();  // a second holder
        RELEASE_PTR<INPUT_STREAM> other(stream);
        owner.reset();
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(stream->GetRefCount(), 1);
    }
    EXPECT_EQ(alive, 0);
}

}  // namespace

}  // namespace owner_ptr_test
