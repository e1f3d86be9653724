/*
 * Checks a value object together with the watch table, whose record for an object holds its
 * viewer, its callback and its generic model with the typed views. A change on the object's side
 * goes out to the bound model, the callback and the viewers. A change on the model's side comes in
 * through the binding viewer's update, which loads the value without storing it back. A record
 * goes with its object and the table with its last record, so the fixture ends each test by
 * checking that no table is left.
 */
#include "basic/value_object.h"

#include "basic/base_atoms.h"
#include "basic/kvstring.h"
#include "basic/some_model.h"
#include "basic/value_object_model.h"
#include "basic/viewer.h"
#include "basic/watch_table.h"
#include "tests/basic/script_object_fakes.h"
#include "tests/basic/variant_fakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace script_fakes;
using variant_fakes::FAKE_WSTRING_MODEL;

namespace {

// Counts its updates and the deaths of its model; runs an optional action
// on update. Deletion is counted too.
class TEST_VIEWER : public VIEWER {
public:
    // Viewers on the stack pass no counter. One handed to a watch record is a heap object, and its
    // deletion by the record shows up in the counter.
    explicit TEST_VIEWER(int* deletions = nullptr) : deletions_(deletions) {}
    ~TEST_VIEWER() override {
        if (deletions_ != nullptr) ++*deletions_;
    }
    void SetModel(IMODEL* model) override {
        StoreModelInWord(model);
        // A viewer without a model can't be attached, so the bit goes together with the pointer.
        if (model == nullptr) SetAttachedBit(false);
    }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return 0; }
    void Update() override {
        // Counted before the action, so the number is already right if the action looks at it or
        // leads to another update.
        ++updates;
        if (onUpdate) onUpdate();
    }
    void OnModelDestroyed(IMODEL* model) override {
        ++modelDeaths;
        // The base still gets the event after it is counted, so its own handling takes place as in
        // any other viewer.
        VIEWER::OnModelDestroyed(model);
    }

    int updates = 0;
    int modelDeaths = 0;
    std::function<void()> onUpdate;

private:
    int* deletions_;
};

// A typed model that notifies its viewers when Set changes the value.
template <typename BASE>
class BOUND_MODEL : public BASE {
public:
    using T = typename BASE::VALUE_TYPE;
    T Get() override { return value; }
    void Set(MODEL_ARG<T> v) override {
        // Counted before the comparison, so a test sees even a store of an equal value, which
        // notifies nobody.
        ++sets;
        if (value == v) return;
        value = v;
        // BASE depends on the template parameter, so the inherited method is found only through
        // this.
        this->NotifyViewers();
    }
    // A change made on the model's side.
    void Change(T v) {
        // Doesn't touch sets: if the count is still 0 after a change made here, the object has not
        // written the value back.
        value = v;
        this->NotifyViewers();
    }

    T value = T();
    int sets = 0;
};

using BOUND_INT_MODEL = BOUND_MODEL<INT_MODEL>;
using BOOL_MODEL_IF = SOME_MODEL<bool, MODEL_KIND_BOOL>;
using BOUND_BOOL_MODEL = BOUND_MODEL<BOOL_MODEL_IF>;

// A value object bound to a model through a viewer in its watch record,
// as the UI binds it: the viewer loads the value when the model changes.
class ValueObjectTest : public ::testing::Test {
protected:
    void TearDown() override {
        // A test that releases the object itself must set the pointer to null, or it would be
        // released twice.
        if (object != nullptr) object->Release();
        EXPECT_FALSE(WATCH_TABLE::Exists());
        EXPECT_EQ(WATCH_TABLE::GetCount(), 0);
    }
    // The record takes over the viewer, so it is made with new and not deleted here. Attaching
    // comes last because it already triggers an update, which loads the model's value into the
    // object and needs onUpdate to be set.
    void Bind(IMODEL* model) {
        TEST_VIEWER* viewer = new TEST_VIEWER(&viewerDeletions);
        VALUE_OBJECT* target = object;
        viewer->onUpdate = [viewer, target] { VALUE_OBJECT::LoadFromModel(target, viewer->GetModel()); };
        WATCH_TABLE::SetViewer(object, viewer);
        viewer->BindAndAttach(model);
    }
    // The returned pointer is borrowed: it is good only as long as the record holds the callback.
    RECORDING_CALLABLE* AddCallback() {
        RECORDING_CALLABLE* callback = new RECORDING_CALLABLE(&callbackDeletions);
        WATCH_TABLE::SetCallback(object, callback);
        callback->Release();   // the record holds it
        return callback;
    }
    void SetValue(int32_t value) {
        VARIANT v;
        v.SetInt(value);
        EXPECT_TRUE(object->SetProperty(ATOM_VALUE, v));
    }

    VALUE_OBJECT* object = new VALUE_OBJECT();
    int viewerDeletions = 0;
    int callbackDeletions = 0;
};

TEST_F(ValueObjectTest, SettingTheHeldValueWakesNobody) {
    BOUND_INT_MODEL model;
    Bind(&model);
    RECORDING_CALLABLE* callback = AddCallback();
    IMODEL* generic = object->GetModel();
    TEST_VIEWER genericViewer;
    TEST_VIEWER intViewer;
    genericViewer.BindAndAttach(generic);
    intViewer.BindAndAttach(generic->AsKind(MODEL_KIND_INT));
    // Attaching can itself trigger an update, so counting starts afresh here.
    genericViewer.updates = intViewer.updates = 0;

    // The model's Set also notifies the binding viewer, which loads the 5 back into the object.
    // The counts of 1 below show that this echo is neither stored nor announced a second time.
    SetValue(5);
    EXPECT_EQ(model.value, 5);
    EXPECT_EQ(model.sets, 1);
    EXPECT_EQ(callback->calls.size(), 1u);
    EXPECT_EQ(callback->firstArgObjects, (std::vector<DYNAMIC_OBJECT*>{object}));
    EXPECT_EQ(genericViewer.updates, 1);
    EXPECT_EQ(intViewer.updates, 1);

    SetValue(5);
    // Setting an equal value, by property or by method, goes no further than the object: even
    // model.sets, which counts equal values too, stays at 1.
    EXPECT_EQ(Call(object, ATOM_SET, {5}).returned, 0);
    EXPECT_EQ(model.sets, 1);
    EXPECT_EQ(callback->calls.size(), 1u);
    EXPECT_EQ(genericViewer.updates, 1);
    EXPECT_EQ(intViewer.updates, 1);

    object->Release();   // removes the record: viewer deleted, callback released, model deleted
    object = nullptr;
    EXPECT_EQ(viewerDeletions, 1);
    EXPECT_EQ(callbackDeletions, 1);
    // The two viewers on the stack are still attached when the object's models are deleted, so
    // each hears of one death and lives on.
    EXPECT_EQ(genericViewer.modelDeaths, 1);
    EXPECT_EQ(intViewer.modelDeaths, 1);
    EXPECT_EQ(model.GetViewerList().GetCount(), 0);   // the binding viewer left the model
}

TEST_F(ValueObjectTest, CallbackThatSetsTheValueAgainIsNotReentered) {
    BOUND_INT_MODEL model;
    Bind(&model);
    RECORDING_CALLABLE* callback = AddCallback();
    VALUE_OBJECT* target = object;
    callback->action = [target](CALL_ARGS&) {
        // Acts on 5 alone, so that even a nested call of the callback would come to an end, and
        // the count of calls would then reveal it.
        if (target->GetValue().GetInt() == 5) {
            VARIANT seven;
            seven.SetInt(7);
            target->SetProperty(ATOM_VALUE, seven);
        }
        return 0;
    };
    // The callback turns 5 into 7 from within its own call. The nested change is kept and the
    // model counts two sets, but the callback isn't called for it, so calls stays at 1.
    SetValue(5);
    EXPECT_EQ(callback->calls.size(), 1u);
    EXPECT_EQ(object->GetValue().GetInt(), 7);
    EXPECT_EQ(model.value, 7);   // the nested change reached the model
    EXPECT_EQ(model.sets, 2);
    // The flag may not outlast the outer change.
    EXPECT_FALSE(object->HasFlags(VALUE_OBJECT::NOTIFYING));
}

TEST_F(ValueObjectTest, ValueLoadedFromTheModelIsNotWrittenBack) {
    BOUND_INT_MODEL model;
    Bind(&model);
    RECORDING_CALLABLE* callback = AddCallback();
    TEST_VIEWER genericViewer;
    genericViewer.BindAndAttach(object->GetModel());
    genericViewer.updates = 0;

    // Change notifies the binding viewer, its update calls LoadFromModel, and the object then
    // tells its callback and its generic viewers, but not the model the value came from.
    model.Change(9);
    EXPECT_EQ(object->GetValue().GetInt(), 9);
    EXPECT_EQ(model.sets, 0);
    EXPECT_EQ(callback->calls.size(), 1u);   // the change is still announced
    EXPECT_EQ(genericViewer.updates, 1);
    // LOADING covers just the load itself; the SetValue below relies on it being cleared.
    EXPECT_FALSE(object->HasFlags(VALUE_OBJECT::LOADING));

    SetValue(10);   // a change on the object's side is stored again
    EXPECT_EQ(model.value, 10);
    EXPECT_EQ(model.sets, 1);
    // This viewer is a local and goes before TearDown releases the object and its generic model,
    // so it leaves that model first.
    genericViewer.Detach();
}

TEST_F(ValueObjectTest, InvertedBitNegatesBoolModels) {
    BOUND_BOOL_MODEL model;
    model.value = true;
    // Set before Bind, since attaching loads at once: the model's true has to arrive as 0, held as
    // an int.
    object->SetFlags(VALUE_OBJECT::INVERTED);
    Bind(&model);   // attaching loads the model's value
    EXPECT_EQ(object->GetValue().GetType(), VT_INT);
    EXPECT_EQ(object->GetValue().GetInt(), 0);
    EXPECT_EQ(model.sets, 0);

    // The value is negated on the way back as well: 1 stores false and 0 stores true.
    SetValue(1);
    EXPECT_FALSE(model.value);
    SetValue(0);
    EXPECT_TRUE(model.value);
}

TEST_F(ValueObjectTest, TextWidthSwapAndUnbind) {
    FAKE_WSTRING_MODEL wide(WSTRING::ConstructCopy(u"wide"));
    // Loaded directly, without a viewer or a record, so that the conversion is tested by itself.
    VALUE_OBJECT::LoadFromModel(object, &wide);
    EXPECT_EQ(object->GetValue().GetType(), VT_WTEXT);

    // The flag takes effect when a value is loaded, so the same model is loaded a second time and
    // now arrives as narrow text.
    object->SetFlags(VALUE_OBJECT::TEXT_WIDTH_SWAP);
    VALUE_OBJECT::LoadFromModel(object, &wide);
    ASSERT_EQ(object->GetValue().GetType(), VT_TEXT);
    EXPECT_STREQ(object->GetValue().GetText(), "wide");

    BOUND_INT_MODEL model;
    Bind(&model);
    ASSERT_NE(WATCH_TABLE::Get(object), nullptr);
    // Takes the binding viewer out of the model and clears the width flag. Here the record holds
    // no callback and no generic model, so nothing keeps it alive.
    WATCH_TABLE::Unbind(object);
    EXPECT_FALSE(object->HasFlags(VALUE_OBJECT::TEXT_WIDTH_SWAP));
    EXPECT_EQ(viewerDeletions, 1);
    EXPECT_EQ(model.GetViewerList().GetCount(), 0);
    EXPECT_EQ(WATCH_TABLE::Get(object), nullptr);   // nothing left: the record went
    EXPECT_FALSE(object->GetValue().IsWatched());
}

TEST_F(ValueObjectTest, TypedViewsShareOneChainThatGoesWithTheGenericModel) {
    IMODEL* generic = object->GetModel();
    // The model is made once and then handed out again; a second one would split the viewers
    // between two lists.
    EXPECT_EQ(object->GetModel(), generic);
    EXPECT_EQ(generic->GetKind(), MODEL_KIND_GENERIC);
    EXPECT_EQ(generic->AsKind(MODEL_KIND_GENERIC), generic);
    IMODEL* intView = generic->AsKind(MODEL_KIND_INT);
    IMODEL* boolView = generic->AsKind(MODEL_KIND_BOOL);
    ASSERT_NE(intView, nullptr);
    ASSERT_NE(boolView, nullptr);
    EXPECT_EQ(intView->GetKind(), MODEL_KIND_INT);
    EXPECT_EQ(boolView->GetKind(), MODEL_KIND_BOOL);
    // Asking for a kind again finds the view made earlier, so the chain holds one view for each
    // kind asked for.
    EXPECT_EQ(generic->AsKind(MODEL_KIND_INT), intView);
    EXPECT_EQ(generic->AsKind(MODEL_KIND_DATE), nullptr);

    auto* model = static_cast<VALUE_OBJECT_MODEL*>(generic);
    ASSERT_NE(model->GetFirstView(), nullptr);
    EXPECT_EQ(model->GetFirstView()->AsModel(), intView);
    ASSERT_NE(model->GetFirstView()->GetNext(), nullptr);
    EXPECT_EQ(model->GetFirstView()->GetNext()->AsModel(), boolView);
    EXPECT_EQ(model->GetFirstView()->GetNext()->GetNext(), nullptr);   // the date request added nothing
    // A view with an empty path answers for its siblings and for itself. A non-empty path asks for
    // a member by name, and a plain value has none.
    EXPECT_EQ(intView->GetMember(MODEL_KIND_BOOL, "", 0), boolView);
    EXPECT_EQ(intView->GetMember(MODEL_KIND_INT, "", 0), intView);
    EXPECT_EQ(intView->GetMember(MODEL_KIND_INT, "x", 1), nullptr);

    TEST_VIEWER onInt;
    TEST_VIEWER onBool;
    onInt.BindAndAttach(intView);
    onBool.BindAndAttach(boolView);
    onInt.updates = onBool.updates = 0;
    // Both views stand for the one value in the object. Storing 3 through the int view therefore
    // also updates the viewer of the bool view, which reads 3 as true.
    dynamic_cast<INT_MODEL*>(intView)->Set(3);
    EXPECT_EQ(object->GetValue().GetInt(), 3);
    EXPECT_TRUE(dynamic_cast<BOOL_MODEL_IF*>(boolView)->Get());
    EXPECT_EQ(onInt.updates, 1);
    EXPECT_EQ(onBool.updates, 1);

    // The viewers are left attached on purpose, to see them told of the deletion. The object
    // itself lives on until TearDown.
    WATCH_TABLE::Remove(object);   // deletes the generic model and with it both views
    EXPECT_EQ(onInt.modelDeaths, 1);
    EXPECT_EQ(onBool.modelDeaths, 1);
    EXPECT_FALSE(WATCH_TABLE::Exists());
}

TEST_F(ValueObjectTest, TypedViewsConvertTheValue) {
    IMODEL* generic = object->GetModel();
    auto view = [generic](int32_t kind) { return generic->AsKind(kind); };
    auto* asBool = dynamic_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(view(MODEL_KIND_BOOL));
    auto* asInt = dynamic_cast<INT_MODEL*>(view(MODEL_KIND_INT));
    auto* asQword = dynamic_cast<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>*>(view(MODEL_KIND_QWORD));
    auto* asDouble = dynamic_cast<SOME_MODEL<double, MODEL_KIND_DOUBLE>*>(view(MODEL_KIND_DOUBLE));
    auto* asText = dynamic_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(view(MODEL_KIND_CSTRING));
    auto* asWide = dynamic_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(view(MODEL_KIND_WSTRING));
    auto* asSpan = dynamic_cast<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>*>(view(MODEL_KIND_TIMESPAN));
    auto* asCoor = dynamic_cast<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>*>(view(MODEL_KIND_GCOOR));
    // dynamic_cast gives null for a missing view as well as for one of another type, so this one
    // check covers both.
    ASSERT_TRUE(asBool && asInt && asQword && asDouble && asText && asWide && asSpan && asCoor);

    // A value that converts to nothing gives the defaults.
    object->GetValue().SetDouble(0.0);
    object->GetValue().SetRawPointer(object);
    EXPECT_EQ(asInt->Get(), 0);
    EXPECT_STREQ(asText->Get().GetText(), "");
    EXPECT_EQ(asWide->Get().GetLength(), 0);
    EXPECT_EQ(asSpan->Get().value, 0);
    // Coordinates fall back to UNSET and not to 0, which would read as a position.
    EXPECT_EQ(asCoor->Get().longitude, GCOOR::UNSET);
    EXPECT_EQ(asCoor->Get().latitude, GCOOR::UNSET);

    // Each Set below may change the type of the one variant they share. The views aren't made
    // anew; they convert from whatever it holds at the time of Get.
    asInt->Set(-5);
    EXPECT_EQ(object->GetValue().GetType(), VT_INT);
    EXPECT_EQ(asSpan->Get().value, -5);   // sign-extended
    EXPECT_STREQ(asText->Get().GetText(), "-5");
    asBool->Set(true);
    EXPECT_EQ(object->GetValue().GetInt(), 1);
    // This is 2 to the power of 32, one more than 32 bits can hold: cut down to an int on the way,
    // it would come back as 0.
    asQword->Set(0x100000000ull);
    EXPECT_EQ(object->GetValue().GetType(), VT_INT64);
    EXPECT_EQ(asQword->Get(), 0x100000000ull);
    EXPECT_EQ(asSpan->Get().value, 0x100000000ll);
    asDouble->Set(2.5);
    EXPECT_EQ(asDouble->Get(), 2.5);
    asText->Set(CSTRING::ConstructCopy("12"));
    EXPECT_EQ(object->GetValue().GetType(), VT_TEXT);
    // The int view parses the text that was stored through the text view.
    EXPECT_EQ(asInt->Get(), 12);
    asWide->Set(WSTRING::ConstructCopy(u"w"));
    EXPECT_EQ(object->GetValue().GetType(), VT_WTEXT);
    asSpan->Set(TIMESPAN(-7));
    EXPECT_EQ(object->GetValue().AsInt64(), -7);
    GCOOR position;
    position.longitude = 100;
    position.latitude = -200;
    asCoor->Set(position);
    EXPECT_EQ(object->GetValue().GetType(), VT_INT64);
    // Longitude takes the upper 32 bits and latitude the lower. As uint32_t, -200 is 0xFFFFFF38;
    // widened with its sign instead, it would fill the upper half with ones and destroy the 100.
    EXPECT_EQ(static_cast<uint64_t>(object->GetValue().AsInt64()), (uint64_t(100) << 32) | uint32_t(-200));
    EXPECT_EQ(asCoor->Get().longitude, 100);
    EXPECT_EQ(asCoor->Get().latitude, -200);

    // The generic side exchanges variants.
    VARIANT copy;
    auto* untyped = static_cast<VALUE_OBJECT_MODEL*>(generic);
    EXPECT_TRUE(untyped->HoldsValue());
    untyped->GetValue(copy);
    EXPECT_EQ(copy.GetType(), VT_INT64);
    copy.Clear();
    // Changes the local copy alone; the object gets the 4 through SetValue.
    copy.SetInt(4);
    untyped->SetValue(copy);
    EXPECT_EQ(object->GetValue().GetInt(), 4);
}

TEST_F(ValueObjectTest, LastRecordFreesTheTableAndTheNextWatchMakesANewOne) {
    VALUE_OBJECT* second = new VALUE_OBJECT();
    // Creating objects makes no table; only the first Add does.
    EXPECT_FALSE(WATCH_TABLE::Exists());
    EXPECT_EQ(WATCH_TABLE::Get(object), nullptr);
    WATCH_TABLE::Add(object);
    WATCH_TABLE::Add(second);
    WATCH_TABLE::Add(object);   // the same record
    EXPECT_EQ(WATCH_TABLE::GetCount(), 2);
    EXPECT_TRUE(object->GetValue().IsWatched());
    // The search goes by the address of the variant inside an object, so a variant outside any
    // object finds no owner.
    EXPECT_EQ(WATCH_TABLE::FindOwner(&object->GetValue()), object);
    EXPECT_EQ(WATCH_TABLE::FindOwner(&second->GetValue()), second);
    VARIANT loose;
    EXPECT_EQ(WATCH_TABLE::FindOwner(&loose), nullptr);

    WATCH_TABLE::RemoveIfUnused(object);   // empty: removed
    EXPECT_FALSE(object->GetValue().IsWatched());
    EXPECT_EQ(WATCH_TABLE::GetCount(), 1);
    second->Release();   // its record goes with it: the table is freed
    EXPECT_FALSE(WATCH_TABLE::Exists());

    RECORDING_CALLABLE* callback = AddCallback();
    EXPECT_TRUE(WATCH_TABLE::Exists());
    WATCH_TABLE::RemoveIfUnused(object);   // holds a callback: kept
    EXPECT_EQ(WATCH_TABLE::GetCount(), 1);
    SetValue(1);
    EXPECT_EQ(callback->calls.size(), 1u);
    // Taking the callback away empties the record, which then goes without a call to
    // RemoveIfUnused. The callback pointer must not be used after this.
    WATCH_TABLE::SetCallback(object, nullptr);
    EXPECT_EQ(callbackDeletions, 1);
    EXPECT_FALSE(WATCH_TABLE::Exists());
    SetValue(2);   // unwatched again: nobody to tell
}

TEST_F(ValueObjectTest, PropertiesAndMethods) {
    EXPECT_EQ(object->GetKind(), 3u);
    EXPECT_EQ(Call(object, ATOM_SET, {"text"}).returned, 0);
    VARIANT value;
    // Both atoms reach the same value: it is set by method, read through this one and later
    // through ATOM_VALUE.
    ASSERT_TRUE(object->GetProperty(ATOM_VALUE_UPPER, value));
    EXPECT_EQ(Describe(value), "text");
    EXPECT_EQ(Call(object, ATOM_META_ASSIGN, {8}).returned, 0);
    EXPECT_EQ(Call(object, ATOM_SET, {}).returned, 0);   // no argument: nothing
    ASSERT_TRUE(object->GetProperty(ATOM_VALUE, value));
    EXPECT_EQ(Describe(value), "8");
    value.SetInt(9);
    EXPECT_TRUE(object->SetProperty(ATOM_VALUE_UPPER, value));
    // A property the object doesn't know is refused in both directions, and the held 9 stays as it
    // is.
    EXPECT_FALSE(object->SetProperty(ATOM_SIZE, value));
    EXPECT_FALSE(object->GetProperty(ATOM_SIZE, value));
    EXPECT_EQ(object->GetValue().GetInt(), 9);
    // A method the object doesn't have returns -2, where the calls above return 0.
    EXPECT_EQ(Call(object, ATOM_APPEND, {1}).returned, -2);
    EXPECT_EQ(object->QueryCapability(ATOM_VALUE), 32u);
    EXPECT_EQ(object->CreateIterator(), nullptr);
    value.Clear();
}

}  // namespace
