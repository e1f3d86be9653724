// UI objects: attribute cells with handlers and name references, the
// event-to-handler mapping, running handlers with SELF, and the object's
// property bindings.
#include "basic/base_atoms.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/viewer.h"
#include "tests/basic/script_object_fakes.h"
#include "tests/ui/support/test_values.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/scope_frame.h"
#include "ui/description/ui_atoms.h"
#include "ui/elements/current_namespace.h"
#include "ui/elements/kvui_object.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/ui_handler_atoms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace kvui_object_test {
namespace {

using script_fakes::RECORDING_CALLABLE;

// Goes to the constructors of both KVUI_OBJECT and plain DYNAMIC_OBJECT here, so one value serves
// objects with and without UI behaviour.
constexpr uint32_t PLAIN_NODE = 6;
// A made-up atom. The sorting test needs it to lie above the handler atoms, and each made-up atom
// in these tests has an offset of its own (7, 11, 12, 99), so that none collides with another.
constexpr uint32_t NUMBER_ATTR = 0x60000000 + 7;

// A handler that answers `answer` and notes who SELF was while it ran.
RECORDING_CALLABLE* MakeHandler(int32_t answer, std::vector<DYNAMIC_OBJECT*>* selves = nullptr) {
    // The creation reference belongs to the caller, which either drops it after storing the
    // handler, as SetHandler does, or passes it on to a namespace through AddChild.
    auto* handler = new RECORDING_CALLABLE();
    // The lambda copies the pointer `selves`, not the vector, so the vector must outlive every run
    // of the handler. Each run leaves one value on the frame's stack and returns 1 to match.
    handler->action = [answer, selves](CALL_ARGS& frame) {
        // SELF has to be looked up here, during the call: once RunHandler has returned, the same
        // lookup answers null.
        if (selves != nullptr) selves->push_back(ResolveInScopeFrames(nullptr, ATOM_UI_SELF));
        frame.stack->PushInt(answer);
        return 1;
    };
    return handler;
}

// A binding that logs what happens to it.
class LOGGING_BINDING : public VIEWER {
public:
    // The log is borrowed and even the destructor writes to it, so it must outlive the binding. A
    // binding handed to the registry may live until TearDown, which is why the tests use the
    // fixture's log and not a local one.
    LOGGING_BINDING(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    ~LOGGING_BINDING() override { log_->push_back("delete " + name_); }
    void SetModel(IMODEL*) override {}
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override { return 0; }
    void Update() override {}
    void Attach() override { log_->push_back("attach " + name_); }
    void Detach() override { log_->push_back("detach " + name_); }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

// Member order matters. `object` is initialised through Own, which assigns to `holder`, so
// `holder` has to be declared first. `log` stands before both, so it is destroyed last and can
// still take the entries of bindings that die with the object.
class KvuiObjectTest : public ::testing::Test {
protected:
    void TearDown() override {
        // A test that makes a namespace current holds it through a local reference, which is gone
        // by now. Clearing the pointer keeps the next test from starting with a dead namespace.
        SetCurrentUiNamespace(nullptr);
        // Runs while `log` still exists, because leftover bindings write "delete" entries as they
        // go. It also lets the next test count objects and bindings from zero.
        DeletePropertyBindings();
    }

    // Stores the handler under the atom (the object keeps its own
    // reference) and drops the test's.
    void SetHandler(uint32_t atom, DYNAMIC_OBJECT* handler) {
        VARIANT value = ui_test::Object(handler);
        object->SetAttr(atom, value);
        value.Clear();
        // From here on the cell may hold the last reference. A test that looks at the handler
        // later, after the cell could have been replaced or emptied, needs a reference of its own.
        handler->Release();
    }

    std::vector<std::string> log;   // what the test's bindings went through
    DYNAMIC_OBJECT_REF holder;
    KVUI_OBJECT* object = Own(new KVUI_OBJECT(PLAIN_NODE));

private:
    KVUI_OBJECT* Own(KVUI_OBJECT* made) {
        // Assign adds the holder's reference and Release then drops the one from creation, which
        // leaves exactly one. In the other order the object would die before the holder had it.
        holder.Assign(made);
        made->Release();
        return made;
    }
};

// The cells go in as number, ONRELEASE, ONCLICK, the reverse of their sorted order, so a table
// that merely appended would fail. Four writes make three cells, since the second write of the
// number finds its cell already there.
TEST_F(KvuiObjectTest, CellsStaySortedAndNilRemovesOne) {
    VARIANT number;
    number.SetInt(5);
    object->SetAttr(NUMBER_ATTR, number);
    SetHandler(ATOM_UI_ONRELEASE, MakeHandler(0));
    SetHandler(ATOM_UI_ONCLICK, MakeHandler(0));
    object->SetAttr(NUMBER_ATTR, number);   // replaced, not added
    ASSERT_EQ(object->GetAttrCount(), 3);
    EXPECT_EQ(object->GetAttrAtom(0), ATOM_UI_ONCLICK);
    EXPECT_EQ(object->GetAttrAtom(1), ATOM_UI_ONRELEASE);
    EXPECT_EQ(object->GetAttrAtom(2), NUMBER_ATTR);
    EXPECT_EQ(object->FindAttr(NUMBER_ATTR)->GetInt(), 5);

    VARIANT nil;
    object->SetAttr(ATOM_UI_ONCLICK, nil);
    EXPECT_EQ(object->GetAttrCount(), 2);
    EXPECT_EQ(object->GetObjectAttr(ATOM_UI_ONCLICK), nullptr);
    UI_EVENT press;
    press.type = UI_EVENT_PRESS;
    // ONRELEASE is still set at this point, so the null shows that GetEventHandler doesn't fall
    // back from a press to the release handler. WantsEvent is the one that takes a release handler
    // into account for a press.
    EXPECT_EQ(object->GetEventHandler(press), nullptr);
    // A value that is no object is no handler.
    EXPECT_EQ(object->GetObjectAttr(NUMBER_ATTR), nullptr);
    number.Clear();
}

TEST_F(KvuiObjectTest, NameReferencesResolveInTheCurrentNamespace) {
    DYNAMIC_OBJECT_REF space(new KVUI_NAMESPACE(nullptr));
    // The reference object took its own count, so the creation reference goes at once and `space`
    // alone keeps the namespace alive until the test ends.
    space.Get()->Release();
    auto* names = static_cast<KVUI_NAMESPACE*>(space.Get());
    auto* target = MakeHandler(0);
    target->SetName("target");
    // No Release follows, because the namespace takes over the creation reference. The count at
    // the end depends on it: one for the namespace plus one for each of the two cells gives 3.
    names->AddChild(target);
    const uint32_t targetAtom = target->GetNameAtom();
    VARIANT name;
    name.SetAtom(targetAtom);

    // Without a namespace the name waits in the cell; a read resolves it
    // and keeps the object.
    object->SetAttr(ATOM_UI_ONCLICK, name);
    EXPECT_EQ(object->FindAttr(ATOM_UI_ONCLICK)->GetType(), VT_ATOM);
    // Changing the namespace touches no cell by itself. The waiting name turns into an object on
    // the GetObjectAttr call below, which writes its result back, so the cell's type changes from
    // VT_ATOM to VT_OBJECT.
    SetCurrentUiNamespace(names);
    EXPECT_EQ(object->GetObjectAttr(ATOM_UI_ONCLICK), target);
    EXPECT_EQ(object->FindAttr(ATOM_UI_ONCLICK)->GetType(), VT_OBJECT);

    // With a namespace the name is resolved at once; an unknown one
    // leaves no object.
    object->SetAttr(ATOM_UI_ONRELEASE, name);
    EXPECT_EQ(object->FindAttr(ATOM_UI_ONRELEASE)->GetObject(), target);
    VARIANT unknown;
    unknown.SetAtom(0x60000000 + 99);
    object->SetAttr(ATOM_UI_ONVR_ACTIVATE, unknown);
    EXPECT_EQ(object->GetObjectAttr(ATOM_UI_ONVR_ACTIVATE), nullptr);
    EXPECT_EQ(target->GetRefCount(), 3u);   // the namespace and two cells
}

// ResolveHandlerValue is tried with and without a current namespace. A callable object needs none,
// a name can't do without one, and an object that can't be called or a number gives null even when
// a namespace is there.
TEST_F(KvuiObjectTest, HandlerValuesAreCallablesOrNames) {
    DYNAMIC_OBJECT_REF space(new KVUI_NAMESPACE(nullptr));
    space.Get()->Release();
    auto* names = static_cast<KVUI_NAMESPACE*>(space.Get());
    RECORDING_CALLABLE* named = MakeHandler(0);
    named->SetName("named_handler");
    // The namespace takes the creation reference here, so `named` stays valid as a raw pointer for
    // as long as `space` lives.
    names->AddChild(named);
    DYNAMIC_OBJECT_REF plain(new DYNAMIC_OBJECT(PLAIN_NODE));
    plain.Get()->Release();

    VARIANT callable = ui_test::Object(named);
    VARIANT notCallable = ui_test::Object(plain.Get());
    VARIANT name;
    name.SetAtom(named->GetNameAtom());
    VARIANT number;
    number.SetInt(3);
    const struct {
        const char* label;
        const VARIANT* value;
        bool withNamespace;
        DYNAMIC_OBJECT* expected;
    } cases[] = {
        {"callable object", &callable, false, named},
        {"object that cannot be called", &notCallable, true, nullptr},
        {"name", &name, true, named},
        {"name without a namespace", &name, false, nullptr},
        {"number", &number, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SetCurrentUiNamespace(c.withNamespace ? names : nullptr);
        EXPECT_EQ(ResolveHandlerValue(*c.value), c.expected);
    }
    callable.Clear();
    notCallable.Clear();
}

struct HANDLER_CASE {
    const char* label;
    uint8_t type;
    uint32_t flags;
    // Whether ONVR_ACTIVATE is set for this row. The other handlers are the same for all rows.
    bool withVoiceHandler;
    const char* expected;   // the handler's name, or "" for none
};

TEST_F(KvuiObjectTest, EventTypesMapToTheirHandlerAttributes) {
    const struct {
        uint32_t atom;
        const char* name;
    } handlers[] = {
        {ATOM_UI_ONCLICK, "ONCLICK"},
        {ATOM_UI_ONRELEASE, "ONRELEASE"},
        {GetUiHandlerAtom(UI_HANDLER_NAME::ONDRAGSTART), "ONDRAGSTART"},
        {GetUiHandlerAtom(UI_HANDLER_NAME::ONDRAGEND), "ONDRAGEND"},
        {GetUiHandlerAtom(UI_HANDLER_NAME::ONDRAG), "ONDRAG"},
        {GetUiHandlerAtom(UI_HANDLER_NAME::ONDRAGENTER), "ONDRAGENTER"},
        {GetUiHandlerAtom(UI_HANDLER_NAME::ONDRAGLEAVE), "ONDRAGLEAVE"},
        {GetUiHandlerAtom(UI_HANDLER_NAME::ONDRAGOVER), "ONDRAGOVER"},
        {GetUiHandlerAtom(UI_HANDLER_NAME::ONDROP), "ONDROP"},
    };
    for (const auto& handler : handlers) {
        RECORDING_CALLABLE* made = MakeHandler(0);
        // Each handler bears the name of its attribute, so a row can state the expected handler as
        // text and a failure prints which one was found instead.
        made->SetStaticName(handler.name);
        SetHandler(handler.atom, made);
    }
    // The three voice and other-source rows belong together. With 0x40000300 a release goes to
    // ONVR_ACTIVATE if that is set and to ONRELEASE if not. With 0x40000100, which lacks only the
    // 0x200 bit, it goes to ONRELEASE although ONVR_ACTIVATE is set. Move and cancel find no
    // handler at all.
    const HANDLER_CASE cases[] = {
        {"press", UI_EVENT_PRESS, 0x40000800, false, "ONCLICK"},
        {"release", UI_EVENT_RELEASE, 0x40000800, false, "ONRELEASE"},
        {"voice release without ONVR_ACTIVATE", UI_EVENT_RELEASE, 0x40000300, false, "ONRELEASE"},
        {"voice release", UI_EVENT_RELEASE, 0x40000300, true, "ONVR_ACTIVATE"},
        {"other source release", UI_EVENT_RELEASE, 0x40000100, true, "ONRELEASE"},
        {"drag start", UI_EVENT_DRAGSTART, 0x40000801, false, "ONDRAGSTART"},
        {"drag end", UI_EVENT_DRAGEND, 0x40000801, false, "ONDRAGEND"},
        {"drag", UI_EVENT_DRAG, 0x40000801, false, "ONDRAG"},
        {"drag enter", UI_EVENT_DRAGENTER, 0x40000801, false, "ONDRAGENTER"},
        {"drag leave", UI_EVENT_DRAGLEAVE, 0x40000801, false, "ONDRAGLEAVE"},
        {"drag over", UI_EVENT_DRAGOVER, 0x40000801, false, "ONDRAGOVER"},
        {"drop", UI_EVENT_DROP, 0x40000801, false, "ONDROP"},
        {"move", UI_EVENT_MOVE, 0x40000800, true, ""},
        {"cancel", UI_EVENT_CANCEL, 0x40000800, true, ""},
    };
    for (const HANDLER_CASE& c : cases) {
        SCOPED_TRACE(c.label);
        VARIANT nil;
        // Writing nil removes the handler an earlier row may have left. Without it, the voice
        // handler of one row would still be there for later rows that state they have none.
        object->SetAttr(ATOM_UI_ONVR_ACTIVATE, nil);
        if (c.withVoiceHandler) {
            RECORDING_CALLABLE* voice = MakeHandler(0);
            voice->SetStaticName("ONVR_ACTIVATE");
            SetHandler(ATOM_UI_ONVR_ACTIVATE, voice);
        }
        UI_EVENT event;
        event.type = c.type;
        event.flags = c.flags;
        DYNAMIC_OBJECT* found = object->GetEventHandler(event);
        // No handler is turned into an empty string, which matches the "" of the move and cancel
        // rows and avoids calling GetName on null.
        EXPECT_EQ(found != nullptr ? std::string(found->GetName()) : std::string(), c.expected);
    }
}

// A press has to be accepted for the release after it to mean anything to the object, so
// WantsEvent answers true although GetEventHandler finds nothing for the press itself. The drag
// shows that a release handler doesn't make other events wanted.
TEST_F(KvuiObjectTest, APressIsWantedWhenOnlyAReleaseHandlerExists) {
    UI_EVENT press;
    press.type = UI_EVENT_PRESS;
    UI_EVENT drag;
    drag.type = UI_EVENT_DRAG;
    EXPECT_FALSE(object->WantsEvent(press));
    SetHandler(ATOM_UI_ONRELEASE, MakeHandler(0));
    EXPECT_TRUE(object->WantsEvent(press));
    EXPECT_FALSE(object->WantsEvent(drag));
}

// A UI file's handler attributes reach the object as properties.
TEST_F(KvuiObjectTest, HandlerPropertiesAreStoredAsAttributes) {
    UI_EVENT press;
    press.type = UI_EVENT_PRESS;
    DYNAMIC_OBJECT* handler = MakeHandler(1);
    VARIANT value = ui_test::Object(handler);
    for (uint32_t atom : {ATOM_UI_ONCLICK, ATOM_UI_ONLONGCLICK, ATOM_UI_ONRELEASE, ATOM_UI_ONVR_ACTIVATE}) {
        EXPECT_TRUE(object->SetProperty(atom, value)) << atom;
        EXPECT_EQ(object->GetObjectAttr(atom), handler) << atom;
    }
    EXPECT_TRUE(object->WantsEvent(press));
    // The ids directly above ONVR_ACTIVATE and directly below ONCLICK are refused, so neither end
    // of the accepted atoms reaches one too far.
    EXPECT_FALSE(object->SetProperty(ATOM_UI_ONVR_ACTIVATE + 1, value)) << "not a handler attribute";
    EXPECT_FALSE(object->SetProperty(ATOM_UI_ONCLICK - 1, value));
    value.Clear();
    handler->Release();
}

// Every entry of the object's table: what a write leaves and what a read
// answers, a write of a read-only name being refused.
TEST_F(KvuiObjectTest, EveryPropertyEntryTakesAndAnswersItsValue) {
    using O = KVUI_OBJECT;
    DYNAMIC_OBJECT* handler = MakeHandler(1);
    // What a case writes, made afresh for each write.
    enum WRITE { NOTHING, ZERO, ONE, THREE, HANDLER, TIP };
    const auto make = [handler](WRITE what) {
        switch (what) {
        case ZERO: return ui_test::Int(0);
        case ONE: return ui_test::Int(1);
        case THREE: return ui_test::Int(3);
        case HANDLER: return ui_test::Object(handler);
        case TIP: return ui_test::Narrow("tip");
        case NOTHING: break;
        }
        return VARIANT();
    };
    // Checks both sides of a text property: the attribute cell under the property's own atom, and
    // the value a read returns. A write that reached only one of them fails.
    const auto stored = [](const char* name) {
        return [name](O& e, const VARIANT& out) {
            const VARIANT* cell = e.FindAttr(O::Properties().AtomNamed(name));
            return cell != nullptr && cell->GetType() == VT_TEXT && std::strcmp(cell->GetText(), "tip") == 0 &&
                   out.GetType() == VT_TEXT && std::strcmp(out.GetText(), "tip") == 0;
        };
    };
    const auto isHandler = [&](const char* name) {
        return [name, handler](O& e, const VARIANT& out) {
            return e.GetObjectAttr(O::Properties().AtomNamed(name)) == handler && out.GetType() == VT_OBJECT &&
                   out.GetObject() == handler;
        };
    };
    const auto isInt = [](int32_t expected) {
        return [expected](O&, const VARIANT& out) { return out.GetType() == VT_INT && out.AsInt() == expected; };
    };
    // Read-only rows write a value that differs from the expected one where they can, so a write
    // that slipped through would show: ISVISIBLE is written 0 and must still read 1, VRCAPABLE is
    // written 1 and must still read 0. `settable` is the expected answer of SetProperty.
    const struct {
        const char* name;
        WRITE value;
        bool settable;
        std::function<bool(O&, const VARIANT&)> after;   // given what a read then answers
    } cases[] = {
        {"ISVISIBLE", ZERO, false, isInt(1)},
        {"VISIBLE", ZERO, false, isInt(1)},
        {"ENABLE", ZERO, false, isInt(1)},
        {"ISENABLED", ZERO, false, isInt(1)},
        {"EVENT_BUBBLING_PREVENTED", ONE, true,
         [](O& e, const VARIANT& out) { return e.HasFlags(O::EVENT_BUBBLING_PREVENTED) && out.AsInt() == 1; }},
        {"VRCAPABLE", ONE, false, isInt(0)},
        {"PARENT", NOTHING, false, [](O&, const VARIANT& out) { return out.GetType() == VT_NIL; }},
        {"tag_name", NOTHING, false, [](O&, const VARIANT& out) { return out.GetType() == VT_NIL; }},
        {"ONINIT", HANDLER, true, isHandler("ONINIT")},
        {"ONDONE", HANDLER, true, isHandler("ONDONE")},
        {"ONSHOW", HANDLER, true, isHandler("ONSHOW")},
        {"ONHIDE", HANDLER, true, isHandler("ONHIDE")},
        {"ONFOCUSOUT", HANDLER, true, isHandler("ONFOCUSOUT")},
        {"ONFOCUSIN", HANDLER, true, isHandler("ONFOCUSIN")},
        {"ONBLUR", HANDLER, true, isHandler("ONBLUR")},
        {"ONFOCUS", HANDLER, true, isHandler("ONFOCUS")},
        {"ONKEYDOWN", HANDLER, true, isHandler("ONKEYDOWN")},
        {"ONKEYUP", HANDLER, true, isHandler("ONKEYUP")},
        {"SOUND", TIP, true, stored("SOUND")},
        {"TOOLTIP", TIP, true, stored("TOOLTIP")},
        {"DTOOLTIP", TIP, true, stored("DTOOLTIP")},
        {"FOCUS_GROUP", THREE, true, isInt(3)},
    };
    const PROPERTY_TABLE<O>& table = O::Properties();
    // Ties the list above to the real table. A property added to or dropped from KVUI_OBJECT fails
    // here until the list is brought into line.
    ASSERT_EQ(table.GetCount(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t atom = table.AtomNamed(c.name);
        ASSERT_NE(atom, 0u);
        DYNAMIC_OBJECT_REF held;
        // Each row gets a new object, so that no row can pass on what an earlier one stored.
        auto* fresh = new KVUI_OBJECT(PLAIN_NODE);
        held.Assign(fresh);
        fresh->Release();
        VARIANT value = make(c.value);
        EXPECT_EQ(fresh->SetProperty(atom, value), c.settable);
        value.Clear();
        VARIANT out;
        // The read has to succeed even for PARENT and tag_name, whose value is nil on an object
        // that stands alone. True means the name is known, not that there is a value.
        EXPECT_TRUE(fresh->GetProperty(atom, out));
        EXPECT_TRUE(c.after(*fresh, out));
        out.Clear();
    }
    // A focus group given as text is refused and stores nothing.
    VARIANT text = ui_test::Narrow("group");
    EXPECT_FALSE(object->SetProperty(table.AtomNamed("FOCUS_GROUP"), text));
    EXPECT_EQ(object->FindAttr(table.AtomNamed("FOCUS_GROUP")), nullptr);
    text.Clear();
    handler->Release();
}

TEST_F(KvuiObjectTest, RunHandlerMakesTheObjectSelfAndCountsAnyRunHandlerAsRun) {
    std::vector<DYNAMIC_OBJECT*> selves;
    RECORDING_CALLABLE* handler = MakeHandler(0, &selves);
    // Keeps the handler alive past the run, because its recorded calls are read afterwards.
    DYNAMIC_OBJECT_REF keep(handler);
    handler->Release();
    VARIANT_ARRAY arguments;
    arguments.PushInt(4);
    // Starts at -1 so that the handler's 0 is seen to have been written. The return value of 1
    // next to an answer of 0 separates "a handler ran" from "the handler said yes".
    int32_t answer = -1;
    EXPECT_EQ(object->RunHandler(handler, arguments, &answer), 1);
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(handler->calls.size(), 1u);
    EXPECT_EQ(handler->calls[0], std::vector<std::string>{"4"});
    EXPECT_EQ(selves, std::vector<DYNAMIC_OBJECT*>{object});
    EXPECT_EQ(ResolveInScopeFrames(nullptr, ATOM_UI_SELF), nullptr);
    // The frame that made SELF known must be gone after the run, or later lookups would still find
    // this object.
    EXPECT_EQ(SCOPE_FRAME::GetFrameCount(), 0);

    VARIANT_ARRAY none;
    // A null handler is allowed and counts as not run. The pointer for the answer may be left out.
    EXPECT_EQ(object->RunHandler(nullptr, none), 0);
}

struct DISPATCH_CASE {
    const char* label;
    uint32_t flags;
    int32_t answer;
    bool runs;
    uint32_t flagsAfter;
};

TEST_F(KvuiObjectTest, HandleEventRunsTheHandlerAndMarksFirstPassSuccess) {
    // Only an answer other than 0 in the first pass changes the flags: 0x40000801 gains 0x40 and
    // becomes 0x40000841. The second pass, 0x40000802, runs the handler but leaves the flags
    // alone. With the 0x80 bit already set, or in the capture phase, the handler isn't run.
    const DISPATCH_CASE cases[] = {
        {"first pass, answered", 0x40000801, 1, true, 0x40000841},
        {"first pass, answered 0", 0x40000801, 0, true, 0x40000801},
        {"second pass, answered", 0x40000802, 1, true, 0x40000802},
        {"consumed", 0x40000881, 1, false, 0x40000881},
        {"capture phase", 0x20000801, 1, false, 0x20000801},
    };
    for (const DISPATCH_CASE& c : cases) {
        SCOPED_TRACE(c.label);
        RECORDING_CALLABLE* handler = MakeHandler(c.answer);
        // SetHandler drops the creation reference, so this one guarantees that `handler->calls`
        // can be read after the dispatch.
        DYNAMIC_OBJECT_REF keep(handler);
        SetHandler(ATOM_UI_ONCLICK, handler);
        UI_EVENT press;
        press.type = UI_EVENT_PRESS;
        press.flags = c.flags;
        object->HandleEvent(press);
        EXPECT_EQ(handler->calls.size(), c.runs ? 1u : 0u);
        if (c.runs) {
            EXPECT_TRUE(handler->calls[0].empty());
        }
        EXPECT_EQ(press.flags, c.flagsAfter);
    }
}

constexpr uint32_t WIDTH = 0x60000000 + 11;
constexpr uint32_t HEIGHT = 0x60000000 + 12;

TEST_F(KvuiObjectTest, BindingOperationsGoThroughTheRegistry) {
    EXPECT_EQ(GetPropertyBindings()->GetBucketCount(), 193u);
    object->SetBinding(std::make_unique<LOGGING_BINDING>(&log, "w1"), WIDTH);
    // Same object and same atom, so this replaces w1, which is deleted without a detach. That
    // leaves two bindings, w2 and h.
    object->SetBinding(std::make_unique<LOGGING_BINDING>(&log, "w2"), WIDTH);
    object->SetBinding(std::make_unique<LOGGING_BINDING>(&log, "h"), HEIGHT);
    EXPECT_EQ(GetPropertyBindings()->GetBindingCount(object), 2u);
    EXPECT_NE(GetPropertyBinding(object, WIDTH), nullptr);
    object->SubscribeBindings();
    object->UnsubscribeBindings();
    EXPECT_EQ(log, (std::vector<std::string>{"delete w1", "attach w2", "attach h", "detach w2", "detach h"}));

    log.clear();
    // Removing a single binding only deletes it. RemoveAllBindings further down detaches first,
    // and does so even for a binding that was never attached.
    object->RemoveBinding(WIDTH);
    object->RemoveBinding(HEIGHT);
    EXPECT_EQ(log, (std::vector<std::string>{"delete w2", "delete h"}));
    // The flag stays set after the last binding has gone, so it tells that the object once had
    // bindings, not that it has some now. The registry's own counts give the present state.
    EXPECT_TRUE(object->HasFlags(KVUI_OBJECT::HAS_BINDINGS));
    EXPECT_EQ(GetPropertyBinding(object, WIDTH), nullptr);
    EXPECT_EQ(GetPropertyBindings()->GetObjectCount(), 0u);

    log.clear();
    object->SetBinding(std::make_unique<LOGGING_BINDING>(&log, "w"), WIDTH);
    object->RemoveAllBindings();
    EXPECT_EQ(log, (std::vector<std::string>{"detach w", "delete w"}));
    EXPECT_EQ(GetPropertyBindings()->GetObjectCount(), 0u);
}

TEST_F(KvuiObjectTest, AnObjectsDeathDeletesItsBindings) {
    auto* dying = new KVUI_OBJECT(PLAIN_NODE);
    dying->SetBinding(std::make_unique<LOGGING_BINDING>(&log, "w"), WIDTH);
    object->SetBinding(std::make_unique<LOGGING_BINDING>(&log, "other"), WIDTH);
    // Drops the only reference. The death takes out the bindings of this object alone: "other"
    // hangs on the same atom but on another object, and stays registered until TearDown.
    dying->Release();
    EXPECT_EQ(log, std::vector<std::string>{"delete w"});
    EXPECT_EQ(GetPropertyBindings()->GetObjectCount(), 1u);
}

}  // namespace
}  // namespace kvui_object_test
