// The forwarding proxy: "refresh" to the refresh target, every other
// method to the target.
#include "ui/description/forwarding_proxy.h"

#include "basic/static_atom.h"
#include "basic/variant_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the methods called on it and answers a fixed count.
class CALLEE : public DYNAMIC_OBJECT {
public:
    CALLEE(std::vector<std::string>* log, const char* name, int32_t answer)
        : DYNAMIC_OBJECT(6), log_(log), name_(name), answer_(answer) {}
    // The log entry joins the callee's own name to the method name looked up from the atom, so one
    // string such as "target:sort" shows both who was reached and under which name.
    int32_t CallMethod(uint32_t member, CALL_ARGS&) override {
        log_->push_back(name_ + ":" + GetGlobalAtomTable()->GetName(member));
        return answer_;
    }

private:
    std::vector<std::string>* log_;
    std::string name_;
    int32_t answer_;
};

TEST(ForwardingProxyTest, RefreshGoesToTheRefreshTargetOtherMethodsToTheTarget) {
    std::vector<std::string> log;
    auto* target = new CALLEE(&log, "target", 3);
    auto* refresher = new CALLEE(&log, "refresher", 7);
    auto* proxy = new FORWARDING_PROXY(target, refresher);
    // The test drops its own references here, so the references held by the proxy must keep both
    // callees alive through the calls below.
    target->Release();
    refresher->Release();

    VARIANT_ARRAY stack;
    CALL_ARGS frame(&stack, 0, 0, -1);
    // The refresher returns 7 but the proxy answers 0, so a refresh count is dropped, while the
    // target's 3 is passed on. "Refresh" reaches the target because the match is case-sensitive.
    const struct {
        const char* method;
        int32_t answer;
        const char* reached;
    } cases[] = {
        {"refresh", 0, "refresher:refresh"},
        {"sort", 3, "target:sort"},
        {"Refresh", 3, "target:Refresh"},
    };
    for (const auto& c : cases) {
        // Clearing per case lets the one-entry comparison also prove that the other callee was not
        // called.
        log.clear();
        EXPECT_EQ(proxy->CallMethod(InternStatic(c.method), frame), c.answer) << c.method;
        EXPECT_EQ(log, std::vector<std::string>{c.reached}) << c.method;
    }
    proxy->Release();
}

// A refresh without a target still answers 0, just like a forwarded one; other methods report
// NO_SUCH_METHOD.
TEST(ForwardingProxyTest, MissingTargetsAnswerWithoutCalling) {
    FORWARDING_PROXY* proxy = new FORWARDING_PROXY(nullptr, nullptr);
    VARIANT_ARRAY stack;
    CALL_ARGS frame(&stack, 0, 0, -1);
    EXPECT_EQ(proxy->CallMethod(InternStatic("refresh"), frame), 0);
    EXPECT_EQ(proxy->CallMethod(InternStatic("sort"), frame), DYNAMIC_OBJECT::NO_SUCH_METHOD);
    proxy->Release();
}

}  // namespace
