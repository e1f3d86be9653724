// The "DestroyHandler" object: registrations run their handler once, with
// no SELF, when the object dies, and drop their reference afterwards.
#include "basic/base_atoms.h"
#include "tests/basic/script_object_fakes.h"
#include "ui/description/scope_frame.h"
#include "ui/description/ui_atoms.h"
#include "ui/screen/destroy_handler.h"

#include <gtest/gtest.h>

#include <vector>

namespace destroy_handler_test {
namespace {

using script_fakes::ARG;
using script_fakes::Call;
using script_fakes::RECORDING_CALLABLE;

constexpr uint32_t PLAIN_NODE = 6;

class DestroyHandlerTest : public ::testing::Test {
protected:
    // The reference object takes its own count, so the one from `new` is given back and
    // handlerObject alone keeps the object alive.
    DestroyHandlerTest() : handlerObject(new DESTROY_HANDLER()) { handlerObject.Get()->Release(); }

    DESTROY_HANDLER* Handlers() { return static_cast<DESTROY_HANDLER*>(handlerObject.Get()); }

    DYNAMIC_OBJECT_REF handlerObject;
};

TEST_F(DestroyHandlerTest, RunsTheHandlerOnceWithoutSelfWhenTheObjectDies) {
    EXPECT_STREQ(Handlers()->GetName(), "DestroyHandler");
    int handlerDeletions = 0;
    auto* handler = new RECORDING_CALLABLE(&handlerDeletions);
    std::vector<DYNAMIC_OBJECT*> selves;
    // Looked up while the handler runs, since only then are the scope frames of the call in force.
    // A null entry means that no SELF was found.
    handler->action = [&selves](CALL_ARGS&) {
        selves.push_back(ResolveInScopeFrames(nullptr, ATOM_UI_SELF));
        return 0;
    };
    auto* watched = new DYNAMIC_OBJECT(PLAIN_NODE);
    const auto result = Call(Handlers(), ATOM_REGISTER, {ARG(watched), ARG(handler)});
    EXPECT_EQ(result.returned, 0);
    EXPECT_EQ(result.results, "");
    handler->Release();   // the registration keeps it alive
    EXPECT_EQ(handlerDeletions, 0);
    EXPECT_TRUE(handler->calls.empty());

    // This is the last reference, so the object dies and the handler runs inside this call. The
    // handler is gone afterwards too, which is why the result is read from `selves` and not from
    // its list of calls.
    watched->Release();
    EXPECT_EQ(handlerDeletions, 1);   // ran once, then its reference went
    EXPECT_EQ(selves, std::vector<DYNAMIC_OBJECT*>{nullptr});
}

TEST_F(DestroyHandlerTest, IncompleteOrWrongCallsRegisterNothing) {
    auto* handler = new RECORDING_CALLABLE();
    DYNAMIC_OBJECT_REF keepHandler(handler);
    handler->Release();
    auto* notCallable = new DYNAMIC_OBJECT(PLAIN_NODE);
    DYNAMIC_OBJECT_REF keepNotCallable(notCallable);
    notCallable->Release();
    auto* watched = new DYNAMIC_OBJECT(PLAIN_NODE);

    const struct {
        const char* label;
        uint32_t method;
        std::vector<ARG> args;
        int32_t answer;
    } cases[] = {
        {"one argument", ATOM_REGISTER, {ARG(watched)}, 0},
        {"handler not callable", ATOM_REGISTER, {ARG(watched), ARG(notCallable)}, 0},
        {"object not an object", ATOM_REGISTER, {ARG(7), ARG(handler)}, 0},
        {"another method", ATOM_SET, {ARG(watched), ARG(handler)}, DYNAMIC_OBJECT::NO_SUCH_METHOD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VARIANT_ARRAY stack;
        for (const ARG& arg : c.args) arg.PushOn(stack);
        CALL_ARGS frame{&stack, 0, int32_t(c.args.size()), -1};
        EXPECT_EQ(Handlers()->CallMethod(c.method, frame), c.answer);
        // Neither a refused registration nor an unknown method pushes a result: only the arguments
        // are left on the stack.
        EXPECT_EQ(stack.GetCount(), int32_t(c.args.size()));
    }
    // The same object served every case, so a registration made by mistake in one of them would
    // run now.
    watched->Release();
    EXPECT_TRUE(handler->calls.empty());
    // The one count left is keepHandler's; a higher one would mean that a refused call had kept
    // the handler.
    EXPECT_EQ(handler->GetRefCount(), 1u);
}

}  // namespace
}  // namespace destroy_handler_test
