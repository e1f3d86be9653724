// The state object: its bases and the inherited attributes with their
// member flags, the layer lists, leaving a state, swapping in a
// redefinition, and the debug layer's hook-up through the director.
#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/core/kvlayer.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/iprogram_director.h"
#include "tests/ui/screen/screen_test_support.h"
#include "tests/ui/screen/trace_handler.h"
#include "ui/description/kvui_global_namespace.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"
#include "ui/screen/states/kvui_state.h"
#include "ui/screen/states/state_atoms.h"
#include "ui/screen/states/state_debug_layer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace state_object_test {
namespace {

using screen_test::SCREEN_TEST;
using screen_test::TRACE_HANDLER;

// Checks KVUI_STATE on objects filed in a screen's global namespace, where the names given to
// extends, useLayers and skipLayers are looked up. Handlers and layers made by the fixture write
// into one trace vector, so a single comparison shows both what leaving a state reached and in
// what order. g_trace points to the running test's vector: it is set once the screen exists,
// before a state or layer is made, and cleared in TearDown. The debug layer test needs no lookups
// and instead moves a fake director through its phases by hand.
std::vector<std::string>* g_trace = nullptr;

// A layer writing "<name> left" into the trace when its state is left.
class TRACE_LAYER : public KVUI_LAYER {
public:
    TRACE_LAYER() : KVUI_LAYER(std::make_unique<KVLAYER>()) {}
    void OnLeave() override {
        // Uses g_trace as it is at the moment of leaving, unlike TRACE_HANDLER, which keeps the
        // pointer it was built with. A layer must therefore be left between SetUp and TearDown.
        g_trace->push_back(std::string(GetName()) + " left");
        KVUI_LAYER::OnLeave();
    }
};

// A plain object (kind 6) whose members are the given values.
class PLAIN_OBJECT : public DYNAMIC_OBJECT {
public:
    explicit PLAIN_OBJECT(std::vector<std::string> names) : DYNAMIC_OBJECT(6), names_(std::move(names)) {}
    // Each call makes a new iterator standing on the first name. It refers to names_ instead of
    // copying it, so it must not outlive this object.
    MEMBER_ITERATOR* CreateIterator() override { return new ITERATOR(names_); }

private:
    class ITERATOR : public MEMBER_ITERATOR {
    public:
        explicit ITERATOR(const std::vector<std::string>& names) : names_(names) {}
        bool HasItem() override { return index_ < names_.size(); }
        // Keys are positions counted from 1, not interned names: for {"c", "a"} they are 1 and 2,
        // so no member gets key 0.
        void Key(uint32_t& atom) override { atom = uint32_t(index_ + 1); }
        // Reads at index_ without a check, so the caller must have had true from HasItem or Next.
        // An empty list answers false to HasItem at once.
        void Current(VARIANT& out) override { out.SetString(names_[index_].c_str()); }
        // Moves first, then tells whether an item is there. With {"c", "a"} the first call answers
        // true and stands on "a", the second answers false.
        bool Next() override { return ++index_ < names_.size(); }

    private:
        const std::vector<std::string>& names_;
        size_t index_ = 0;
    };
    std::vector<std::string> names_;
};

class StateObjectTest : public SCREEN_TEST {
protected:
    void SetUp() override {
        SCREEN_TEST::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the screen would be made on a half-built fixture.
        if (HasFatalFailure()) return;
        MakeScreen();
        // Must precede the first MakeState, which copies this pointer into the exit handler it
        // creates.
        g_trace = &trace;
    }
    void TearDown() override {
        // Each test runs on a fresh fixture with its own vector, so the pointer must not survive
        // this one.
        g_trace = nullptr;
        SCREEN_TEST::TearDown();
    }

    // Makes a state whose exit handler writes "<name> exit", and files it so that other states can
    // name it. The tests do not release what they get from here, while states they create with
    // plain new are released by hand.
    KVUI_STATE* MakeState(const std::string& name) {
        auto* state = new KVUI_STATE();
        state->SetName(name.c_str());
        VARIANT handler;
        auto* exit = new TRACE_HANDLER(g_trace, name + " exit");
        handler.SetObject(exit);
        // SetObject has taken a reference by now, so the one from new can go. Releasing before
        // SetObject could destroy the handler while it is still needed.
        exit->Release();
        state->SetProperty(GetStateAtoms().exit, handler);
        handler.Clear();
        screen->GetGlobalNamespace()->AddChild(state);
        return state;
    }
    TRACE_LAYER* MakeLayer(const std::string& name) {
        auto* layer = new TRACE_LAYER();
        layer->SetName(name.c_str());
        screen->GetGlobalNamespace()->AddChild(layer);
        return layer;
    }
    // A value the test holds while it is passed on; cleared at the end of
    // the full expression that made it.
    struct HELD_VALUE {
        explicit HELD_VALUE(const char* text) { value.SetString(text); }
        explicit HELD_VALUE(DYNAMIC_OBJECT* object) { value.SetObject(object); }
        // Takes over the caller's reference.
        HELD_VALUE(DYNAMIC_OBJECT* object, bool adopt) : HELD_VALUE(object) {
            // The delegated constructor has already stored the object, so value keeps it alive
            // when the caller's reference goes. Without adopt the caller still has to release its
            // own.
            if (adopt) object->Release();
        }
        // One holder clears one value. With copying deleted, the helpers below can return a
        // HELD_VALUE only because C++17 builds the returned temporary directly in the caller's
        // place.
        HELD_VALUE(const HELD_VALUE&) = delete;
        HELD_VALUE& operator=(const HELD_VALUE&) = delete;
        ~HELD_VALUE() { value.Clear(); }
        // Lets a temporary go straight into SetProperty or CallUseLayers. The reference is good
        // only until the end of that full expression, so it must not be stored.
        operator const VARIANT&() const { return value; }
        VARIANT value;
    };
    // Builds an array with one string per name, in the given order. An empty list gives an empty
    // array, which a test below uses to empty a list property.
    static HELD_VALUE Names(const std::vector<std::string>& names) {
        auto* array = new ARRAY_OBJECT();
        for (const std::string& name : names) array->GetItems().AddEmpty()->SetString(name.c_str());
        return HELD_VALUE(array, true);
    }
    static HELD_VALUE Text(const char* text) { return HELD_VALUE(text); }
    static HELD_VALUE Object(DYNAMIC_OBJECT* object) { return HELD_VALUE(object); }
    // Joins the names in list order with a comma after each, so B2 followed by B1 gives "B2,B1,"
    // and no bases give an empty string.
    static std::string BaseNames(KVUI_STATE& state) {
        std::string names;
        for (const DYNAMIC_OBJECT_REF& base : state.GetBases()) names += std::string(base.Get()->GetName()) + ",";
        return names;
    }
    // Resolves each reference at the time of the call, since a list may hold names as well as
    // objects. One that leads to no layer shows as "?", which keeps its place visible.
    static std::string LayerNames(const std::vector<KVUI_STATE::LAYER_REF>& refs) {
        std::string names;
        for (const KVUI_STATE::LAYER_REF& ref : refs) {
            KVUI_LAYER* layer = KVUI_STATE::ResolveLayer(ref);
            names += std::string(layer != nullptr ? layer->GetName() : "?") + ",";
        }
        return names;
    }
    // Calls whichever list method the atom names, useLayers or removeLayers in these tests, with
    // the argument as the only item on the stack. The result 0 means the method was handled.
    void CallUseLayers(KVUI_STATE& state, uint32_t method, const VARIANT& argument) {
        VARIANT_ARRAY stack;
        stack.AddEmpty()->Assign(argument);
        CALL_ARGS frame{&stack, 0, 1, -1};
        EXPECT_EQ(state.CallMethod(method, frame), 0);
    }

    std::vector<std::string> trace;
};

TEST_F(StateObjectTest, ExtendsReadsBackInOrderSkipsItselfAndStaysWhileEntered) {
    KVUI_STATE* s = MakeState("S");
    MakeState("B1");
    MakeState("B2");
    const STATE_ATOMS& atoms = GetStateAtoms();
    // Four names give two bases: "S" is the state itself and "nosuch" names nothing, so both drop
    // out without failing the write. The others keep the order written, not the order in which
    // they were created.
    ASSERT_TRUE(s->SetProperty(atoms.extends, Names({"B2", "S", "nosuch", "B1"})));
    EXPECT_EQ(BaseNames(*s), "B2,B1,");

    VARIANT read;
    ASSERT_TRUE(s->GetProperty(atoms.extends, read));
    ASSERT_EQ(read.GetType(), VT_OBJECT);
    // The property was written as names but reads back as an array of the state objects.
    const VARIANT_ARRAY& items = static_cast<ARRAY_OBJECT*>(read.GetObject())->GetItems();
    ASSERT_EQ(items.GetCount(), 2);
    EXPECT_STREQ(items.GetItems()[0].GetObject()->GetName(), "B2");
    EXPECT_STREQ(items.GetItems()[1].GetObject()->GetName(), "B1");
    read.Clear();

    s->RaiseEnterCount();
    // While the enter count is 1 this write leaves the bases as they were. The same write after
    // LowerEnterCount replaces the whole list, leaving "B1,".
    s->SetProperty(atoms.extends, Text("B1"));
    EXPECT_EQ(BaseNames(*s), "B2,B1,");
    s->LowerEnterCount();
    s->SetProperty(atoms.extends, Text("B1"));
    EXPECT_EQ(BaseNames(*s), "B1,");
}

TEST_F(StateObjectTest, TheTableNamesComeBeforeTheAttributesBothWays) {
    const STATE_ATOMS& atoms = GetStateAtoms();
    const PROPERTY_TABLE<KVUI_STATE>& table = KVUI_STATE::Properties();
    const struct {
        const char* name;
        uint32_t atom;
        bool reads;
        bool writes;
    } entries[] = {
        {"extends", atoms.extends, true, true},      {"useLayers", atoms.useLayers, false, true},
        {"skipLayers", atoms.skipLayers, false, true}, {"isActive", atoms.isActive, true, false},
        {"isEntered", atoms.isEntered, true, false},  {"entered", atoms.entered, true, false},
    };
    // The loop indexes both tables by the same i, so entries must list the names in table order,
    // and a difference in length has to stop the test here.
    ASSERT_EQ(std::size(entries), table.GetCount());
    for (size_t i = 0; i < table.GetCount(); ++i) {
        SCOPED_TRACE(entries[i].name);
        EXPECT_STREQ(entries[i].name, table.At(i).name);
        // Compares addresses: the lookup by atom must give the very entry that stands at this
        // index.
        EXPECT_EQ(&table.At(i), table.Find(entries[i].atom));
        EXPECT_EQ(entries[i].reads, table.At(i).get != nullptr);
        EXPECT_EQ(entries[i].writes, table.At(i).set != nullptr);
    }

    // A read-only name written is kept as an attribute, yet reading it
    // still answers the state's own value.
    KVUI_STATE* s = MakeState("S");
    VARIANT nine;
    nine.SetInt(9);
    for (const uint32_t member : {atoms.isActive, atoms.isEntered, atoms.entered}) {
        EXPECT_TRUE(s->SetProperty(member, nine));
        ASSERT_NE(nullptr, s->FindAttr(member));
    }
    // Entered but not active: the reads must give 0, 1 and 1, none of them the 9 stored as an
    // attribute above.
    s->RaiseEnterCount();
    const struct {
        uint32_t member;
        int32_t reads;
    } reads[] = {{atoms.isActive, 0}, {atoms.isEntered, 1}, {atoms.entered, 1}};
    for (const auto& r : reads) {
        VARIANT out;
        ASSERT_TRUE(s->GetProperty(r.member, out));
        EXPECT_EQ(r.reads, out.AsInt()) << GetGlobalAtomTable()->GetName(r.member);
    }
    s->LowerEnterCount();
    // The written lists are not attributes.
    EXPECT_TRUE(s->SetProperty(atoms.skipLayers, Text("a")));
    EXPECT_EQ(nullptr, s->FindAttr(atoms.skipLayers));
    // "a" names no layer in this test, yet one reference is stored: the write does not need the
    // name to resolve.
    EXPECT_EQ(1u, s->GetSkipLayers().size());
}

TEST_F(StateObjectTest, BaseAttributesReadThroughTheDerivedStateWithTheirMemberFlags) {
    KVUI_STATE* s = MakeState("S");
    KVUI_STATE* base = MakeState("B");
    const uint32_t colour = Atom("colour");
    VARIANT value;
    value.SetInt(7);
    base->SetProperty(colour, value);
    s->SetProperty(GetStateAtoms().extends, Text("B"));

    VARIANT read;
    ASSERT_TRUE(s->GetProperty(colour, read));
    EXPECT_EQ(read.GetInt(), 7);
    const STATE_ATOMS& atoms = GetStateAtoms();
    const struct {
        uint32_t member;
        uint32_t flags;
    } cases[] = {
        {colour, 3}, {Atom("neverGiven"), 2}, {atoms.useLayers, 4}, {atoms.deleteLastFocus, 4},
        {atoms.isActive, 1}, {atoms.isEntered, 1}, {atoms.entered, 1},
    };
    for (const auto& c : cases) {
        // The flags add up. A name never given answers 2, and colour answers 3 because the base
        // holds a value for it, which adds 1. The names that only read answer 1, and useLayers,
        // which can be called, answers 4.
        EXPECT_EQ(s->QueryCapability(c.member), c.flags) << GetGlobalAtomTable()->GetName(c.member);
    }
}

TEST_F(StateObjectTest, StatesExtendingEachOtherAnswerNotHandledForAMissingAttribute) {
    KVUI_STATE* a = MakeState("A");
    KVUI_STATE* b = MakeState("B");
    a->SetProperty(GetStateAtoms().extends, Text("B"));
    b->SetProperty(GetStateAtoms().extends, Text("A"));
    ASSERT_EQ(BaseNames(*a), "B,");
    ASSERT_EQ(BaseNames(*b), "A,");
    const uint32_t missing = Atom("missing");
    VARIANT read;
    // The lookup goes from A to B and would come back to A, so it has to notice the circle and end
    // with "not found" instead of running on.
    EXPECT_FALSE(a->GetProperty(missing, read));
    EXPECT_FALSE(a->HasAttribute(missing));
    EXPECT_EQ(b->QueryCapability(missing), 2u);
    VARIANT value;
    value.SetInt(1);
    a->SetProperty(missing, value);
    // The value was given to A alone, so B's answer rises from 2 to 3 through its base.
    EXPECT_EQ(b->QueryCapability(missing), 3u);
    // Bases are held by reference, so the two states keep each other alive until the circle is
    // opened here.
    a->ReleaseBases();
    b->ReleaseBases();
}

TEST_F(StateObjectTest, LayerListsAddRemoveAndSkipByNameOrObject) {
    KVUI_STATE* s = MakeState("S");
    TRACE_LAYER* a = MakeLayer("a");
    MakeLayer("b");
    TRACE_LAYER* c = MakeLayer("c");
    KVUI_STATE* notALayer = MakeState("N");
    const STATE_ATOMS& atoms = GetStateAtoms();

    s->SetProperty(atoms.useLayers, Names({"a", "b"}));
    CallUseLayers(*s, atoms.removeLayers, Text("a"));
    EXPECT_EQ(LayerNames(s->GetLayers()), "b,");

    // Added by name and by object: either form removes both.
    for (bool byObject : {false, true}) {
        // The method adds to the list, whereas writing the property replaces it. Duplicates are
        // kept, so "a" stands there twice, and the removal has to take out both for the next pass
        // to start from "b," again.
        CallUseLayers(*s, atoms.useLayers, Text("a"));
        CallUseLayers(*s, atoms.useLayers, Object(a));
        EXPECT_EQ(LayerNames(s->GetLayers()), "b,a,a,");
        CallUseLayers(*s, atoms.removeLayers, byObject ? Object(a) : Text("a"));
        EXPECT_EQ(LayerNames(s->GetLayers()), "b,") << byObject;
    }

    // A plain object is enumerated; non-layers are left out.
    auto* plain = new PLAIN_OBJECT({"c", "a"});
    CallUseLayers(*s, atoms.useLayers, Object(plain));
    plain->Release();
    CallUseLayers(*s, atoms.useLayers, Object(notALayer));
    EXPECT_EQ(LayerNames(s->GetLayers()), "b,c,a,");

    s->SetProperty(atoms.skipLayers, Text("a"));
    // The second write replaces the first: "a" is gone and only "b" and "c" remain.
    s->SetProperty(atoms.skipLayers, Names({"b", "c"}));
    EXPECT_EQ(LayerNames(s->GetSkipLayers()), "b,c,");

    // A name that denotes nothing is kept but skipped when the layers are
    // used.
    s->SetProperty(atoms.useLayers, Names({"nothing", "c"}));
    // "c" is still on the skip list from above. Unless the list is emptied, leaving the state
    // would pass over the one layer this case expects in the trace.
    s->SetProperty(atoms.skipLayers, Names({}));
    trace.clear();
    s->Exit();
    EXPECT_EQ(trace, (std::vector<std::string>{"S exit", "c left"}));
    (void)c;
}

TEST_F(StateObjectTest, ExitRunsTheHandlerThenTheLayersThenTheBasesFromTheLast) {
    KVUI_STATE* s = MakeState("S");
    KVUI_STATE* b1 = MakeState("B1");
    MakeState("B2");
    MakeLayer("own");
    MakeLayer("shared");
    const STATE_ATOMS& atoms = GetStateAtoms();
    s->SetProperty(atoms.useLayers, Names({"own"}));
    s->SetProperty(atoms.skipLayers, Text("shared"));
    b1->SetProperty(atoms.useLayers, Names({"shared", "own"}));
    s->SetProperty(atoms.extends, Names({"B1", "B2"}));

    s->Exit();
    // "own" is listed by S and by B1 and is told twice, so layers are not merged across bases.
    // "shared" is missing because S's skip list also covers the layers of its bases.
    EXPECT_EQ(trace, (std::vector<std::string>{"S exit", "own left", "B2 exit", "B1 exit", "own left"}));
    EXPECT_EQ(s->GetEnterCount(), 0);
    // Alone, B1 notifies the layer S skips.
    trace.clear();
    b1->Exit();
    EXPECT_EQ(trace, (std::vector<std::string>{"B1 exit", "shared left", "own left"}));

    s->RaiseEnterCount();
    s->RaiseEnterCount();
    s->Exit();
    // One Exit takes one from the count, 2 to 1. The Exit above, on a state never entered, left it
    // at 0 instead of going below.
    EXPECT_EQ(s->GetEnterCount(), 1);
}

TEST_F(StateObjectTest, SwapDefinitionKeepsARedefinitionThatExtendsTheOldOne) {
    KVUI_STATE* live = MakeState("S");
    MakeLayer("old");
    MakeLayer("new");
    const STATE_ATOMS& atoms = GetStateAtoms();
    live->SetProperty(atoms.useLayers, Text("old"));
    live->SetProperty(atoms.skipLayers, Text("old"));
    live->RaiseEnterCount();
    live->SetFlags(KVUI_STATE::ACTIVE);
    auto* focus = new KVUI_STATE();
    live->SetLastFocus(focus);

    // The redefinition, made apart, extends the state it replaces.
    auto* redefined = new KVUI_STATE();
    redefined->SetName("S");
    redefined->SetProperty(atoms.useLayers, Text("new"));
    redefined->SetProperty(atoms.extends, Object(live));
    VARIANT marker;
    marker.SetInt(2);
    redefined->SetProperty(Atom("version"), marker);

    KVUI_STATE::SwapDefinition(*live, *redefined);
    EXPECT_EQ(LayerNames(live->GetLayers()), "new,");
    EXPECT_EQ(LayerNames(redefined->GetLayers()), "old,");
    ASSERT_EQ(live->GetBases().size(), 1u);
    // Exchanged as they stand, the bases would make the live state extend itself. The reference is
    // turned to the redefined object instead, which holds the old definition after the swap.
    EXPECT_EQ(live->GetBases()[0].Get(), redefined);
    EXPECT_TRUE(redefined->GetBases().empty());
    VARIANT read;
    ASSERT_TRUE(live->GetProperty(Atom("version"), read));
    EXPECT_EQ(read.GetInt(), 2);
    // The old "exit" handler now lives in the base, whose layer the live
    // state still skips.
    trace.clear();
    live->Exit();
    // The live state now has no exit handler of its own, so its new layer comes first. The base
    // then runs the old handler, and its layer "old" is passed over because the skip list stayed
    // with the live state.
    EXPECT_EQ(trace, (std::vector<std::string>{"new left", "S exit"}));

    EXPECT_EQ(LayerNames(live->GetSkipLayers()), "old,");
    EXPECT_TRUE(redefined->GetSkipLayers().empty());
    EXPECT_TRUE(live->IsActive());
    EXPECT_FALSE(redefined->IsActive());
    EXPECT_EQ(live->GetLastFocus(), focus);
    // Flags, last focus, skip list and enter count belong to the running state and are not
    // exchanged. Only the definition moves: layers, bases and attributes.
    EXPECT_EQ(redefined->GetLastFocus(), nullptr);
    EXPECT_EQ(redefined->GetEnterCount(), 0);
    // The live state holds the redefined one as its base, so that hold is dropped before the test
    // gives up its own reference.
    live->ReleaseBases();
    redefined->Release();
    focus->Release();
}

// A director whose phase the test sets; callbacks of passed phases run at
// once, later ones when the phase is reached.
class FAKE_DIRECTOR : public IPROGRAM_DIRECTOR {
public:
    ~FAKE_DIRECTOR() override {
        // Frees callbacks whose phase never came. Entries that already ran are null, and deleting
        // null does nothing.
        for (auto& [phase, callback] : pending_) delete callback;
    }
    void RegisterPhaseCallback(CALLBACK_HOLDER* holder, PHASE_CALLBACK* callback,
                               const PHASE_CALLBACK_SPEC* spec) override {
        *holder = CALLBACK_HOLDER();
        priorities.push_back(spec->priority);
        // A phase equal to the current one counts as passed. In that case the callback is run and
        // freed here; otherwise pending_ owns it until Reach or the destructor.
        if (spec->phase <= phase) {
            callback->Invoke();
            delete callback;
            return;
        }
        pending_.emplace_back(spec->phase, callback);
    }
    void Reach(DIRECTOR_PHASE reached) {
        // Set before the callbacks run, so that a callback registering another for a passed phase
        // has it run at once instead of growing pending_ during the loop.
        phase = reached;
        for (auto& [when, callback] : pending_) {
            if (callback != nullptr && when <= reached) {
                callback->Invoke();
                delete callback;
                // Marks the entry as done, so a second Reach neither runs it again nor frees it
                // twice.
                callback = nullptr;
            }
        }
    }
    void LockPhase(CALLBACK_HOLDER* holder, DIRECTOR_PHASE) override { *holder = CALLBACK_HOLDER(); }
    DIRECTOR_PHASE GetCurrentPhase() override { return phase; }
    void RequestClose(int32_t, int32_t) override {}
    void Start() override {}
    void AddProgressListener(PROGRESS_LISTENER* listener, int32_t) override { delete listener; }
    void GetPhaseName(WSTRING* name, DIRECTOR_PHASE) override { *name = WSTRING(); }
    void AddHookRegistry(DIRECTOR_PHASE, const IMPLEMENTATION_REGISTRY*) override {}
    bool IsClosing() override { return false; }

    DIRECTOR_PHASE phase = PHASE_FIRST;
    std::vector<int32_t> priorities;

private:
    std::vector<std::pair<DIRECTOR_PHASE, PHASE_CALLBACK*>> pending_;
};

TEST_F(StateObjectTest, TheDebugLayerIsSetUpNowBeforeLanguageReadyElseAtUiReady) {
    std::vector<KVUI_STATE*> setUp;
    const STATE_DEBUG_LAYER_SETUP previous =
        SetStateDebugLayerSetUp([&setUp](KVUI_STATE& state) { setUp.push_back(&state); });
    const struct {
        DIRECTOR_PHASE phase;
        bool on;
        bool atConstruction;
        bool atUiReady;
    } cases[] = {
        {PHASE_PRE_LANG_READY, true, true, false},
        {PHASE_LANGUAGE_READY, true, false, true},
        {PHASE_UI_READY, true, true, false},        // passed: the callback runs at once
        {PHASE_RUNNING, true, true, false},
        {PHASE_FIRST, false, false, false},
        {PHASE_RUNNING, false, false, false},
    };
    for (const auto& c : cases) {
        FAKE_DIRECTOR director;
        director.phase = c.phase;
        setUp.clear();
        auto* state = new KVUI_STATE();
        ArrangeStateDebugLayer(*state, &director, c.on);
        // Checked before the director moves, so a set-up counted here came from the call itself.
        // After the move the count must still be one at most.
        EXPECT_EQ(setUp.size(), c.atConstruction ? 1u : 0u) << c.phase << " " << c.on;
        director.Reach(PHASE_UI_READY);
        EXPECT_EQ(setUp.size(), c.atConstruction || c.atUiReady ? 1u : 0u) << c.phase << " " << c.on;
        if (!setUp.empty()) {
            EXPECT_EQ(setUp[0], state);
        }
        // Only from the language phase on is the director asked, exactly once and with priority
        // 100, even when the callback then runs at once.
        if (c.on && c.phase >= PHASE_LANGUAGE_READY) {
            EXPECT_EQ(director.priorities, std::vector<int32_t>{100});
        }
        state->Release();
    }
    // The setting of this run (the test device's) is off: a new state asks
    // for nothing.
    setUp.clear();
    auto* state = new KVUI_STATE();
    EXPECT_TRUE(setUp.empty());
    state->Release();
    // The function installed above refers to the local vector setUp, so the previous one must be
    // back before the test ends. The checks in between are EXPECTs, which do not return early.
    SetStateDebugLayerSetUp(previous);
}

}  // namespace
}  // namespace state_object_test
