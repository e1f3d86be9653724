/*
 * Tests the variant, a tagged value that holds a number, text, object, list, model or atom. The
 * first half covers ownership: counted shares, borrowed values, watching, marks and moves. The
 * second half covers comparison, conversion and the exchange with typed models. Expected results
 * include the outputs of failed conversions, since some leave the target alone and others set it
 * to zero. The fixture clears the variants it made, while those declared inside a test that come
 * to own something are cleared there by hand.
 */
#include "basic/variant.h"

#include "basic/atom_table.h"
#include "basic/variant_list.h"
#include "tests/basic/comma_locale.h"
#include "tests/basic/variant_fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <set>
#include <vector>

namespace variant_test {

using namespace variant_fakes;

namespace {

// An int lives in the variant itself, so the result needs no clearing.
VARIANT Int(int32_t v) {
    VARIANT x;
    x.SetInt(v);
    return x;
}

// Variants built by the tests and cleared at the end.
class VariantTest : public ::testing::Test {
protected:
    // Clearing a variant that a test has already cleared does nothing more, and a borrowed one is
    // left as it is.
    ~VariantTest() override {
        for (VARIANT& v : made_) v.Clear();
    }
    VARIANT& Make() {
        made_.emplace_back();
        return made_.back();
    }
    // A null text is allowed and gives the same static block as an empty one.
    VARIANT& Text(const char* text) {
        VARIANT& v = Make();
        v.InitString(text);
        return v;
    }
    VARIANT& WText(const char16_t* text) {
        VARIANT& v = Make();
        v.InitWString(text);
        return v;
    }
    VARIANT& I64(int64_t value) {
        VARIANT& v = Make();
        v.InitInt64(value);
        return v;
    }
    VARIANT& Dbl(double value) {
        VARIANT& v = Make();
        v.InitDouble(value);
        return v;
    }
    // Takes over one share of the list.
    VARIANT& List(VARIANT_LIST* list, uint8_t type = VT_LIST) {
        VARIANT& v = Make();
        // The order matters: Reset drops the old value and sets the type, then the payload goes
        // in, and only then is the observer told.
        VALUE_OBJECT* owner = v.Reset(type);
        v.SetPayload(reinterpret_cast<uintptr_t>(list));
        VARIANT::NotifyValueObject(owner);
        return v;
    }
    VARIANT& I32(int32_t value) {
        VARIANT& v = Make();
        v.SetInt(value);
        return v;
    }
    VARIANT& Atom(uint32_t id) {
        VARIANT& v = Make();
        v.SetAtom(id);
        return v;
    }

private:
    // A deque keeps references to its elements valid while it grows at the end. The tests hold
    // many results of Make at once, which a vector would invalidate.
    std::deque<VARIANT> made_;
};

// At most 255 holders share a narrow block. A copy made after that gets a block of its own instead
// of overflowing the count.
TEST_F(VariantTest, NarrowTextCopiesShareUpTo255ThenGetPrivateBlocks) {
    VARIANT original;
    original.InitString("shared text");
    std::vector<VARIANT> copies(300);
    for (VARIANT& copy : copies) copy.InitCopy(original);

    // The original is the first holder, so the copies 0 to 253 bring the count to 255.
    for (int i = 0; i < 254; ++i) EXPECT_EQ(copies[size_t(i)].GetText(), original.GetText()) << i;
    EXPECT_EQ(VARIANT::GetTextShares(original.GetText()), 255u);
    std::set<const char*> privateBlocks;
    for (size_t i = 254; i < copies.size(); ++i) {
        EXPECT_NE(copies[i].GetText(), original.GetText());
        EXPECT_STREQ(copies[i].GetText(), "shared text");
        EXPECT_EQ(VARIANT::GetTextShares(copies[i].GetText()), 1u);
        privateBlocks.insert(copies[i].GetText());
    }
    // 300 - 254 = 46 copies came too late, and no two of them share a block.
    EXPECT_EQ(privateBlocks.size(), 46u);

    // Clearing every holder frees every block once (the sanitizer build
    // checks for double frees and leaks).
    for (size_t i = 0; i < 254; ++i) copies[i].Clear();
    // Clearing 254 sharing copies leaves only the original's share.
    EXPECT_EQ(VARIANT::GetTextShares(original.GetText()), 1u);
    for (VARIANT& copy : copies) copy.Clear();
    original.Clear();
    EXPECT_EQ(original.GetType(), VT_NIL);
}

// Wide texts follow the same rule with a limit of 65535: copy 65533 is the last to share and copy
// 65534 gets its own block.
TEST_F(VariantTest, WideTextSharesUpTo65535AndStaticTextsAreNotCounted) {
    VARIANT original;
    original.InitWString(u"wide");
    std::vector<VARIANT> copies(65535);
    for (VARIANT& copy : copies) copy.InitCopy(original);
    EXPECT_EQ(VARIANT::GetWTextShares(original.GetWText()), 0xFFFFu);
    EXPECT_EQ(copies[65533].GetWText(), original.GetWText());
    EXPECT_NE(copies[65534].GetWText(), original.GetWText());
    for (VARIANT& copy : copies) copy.Clear();
    EXPECT_EQ(VARIANT::GetWTextShares(original.GetWText()), 1u);
    original.Clear();

    // Empty texts use a static block whose count stays 0, so copies of them add no share and there
    // is nothing to free.
    VARIANT& empty = Text("");
    VARIANT& alsoEmpty = Text(nullptr);
    EXPECT_EQ(empty.GetText(), alsoEmpty.GetText());
    EXPECT_EQ(VARIANT::GetTextShares(empty.GetText()), 0u);
    Make().InitCopy(empty);
    EXPECT_EQ(VARIANT::GetTextShares(empty.GetText()), 0u);
    EXPECT_EQ(WText(u"").GetWText(), WText(nullptr).GetWText());

}

// Borrowing takes over the payload and the mark but adds no share, so the owner has to outlive the
// borrower.
TEST_F(VariantTest, BorrowedVariantsAreNeverReleased) {
    VARIANT& owner = Text("borrowed");
    owner.SetMark(true);
    VARIANT borrowed;
    borrowed.InitBorrowed(owner);
    EXPECT_FALSE(borrowed.IsOwned());
    EXPECT_TRUE(borrowed.IsMarked());
    EXPECT_EQ(VARIANT::GetTextShares(owner.GetText()), 1u);

    // Clear leaves a borrowed variant entirely unchanged; it does not even become nil.
    borrowed.Clear();
    EXPECT_EQ(borrowed.GetType(), VT_TEXT);
    EXPECT_EQ(borrowed.GetText(), owner.GetText());

    // Reset, unlike Clear, replaces a borrowed value. The variant is owned and unmarked
    // afterwards, and the owner's text keeps its share.
    EXPECT_EQ(borrowed.Reset(VT_INT), nullptr);   // not watched
    EXPECT_EQ(borrowed.GetType(), VT_INT);
    EXPECT_TRUE(borrowed.IsOwned());
    EXPECT_FALSE(borrowed.IsMarked());
    EXPECT_STREQ(owner.GetText(), "borrowed");
    EXPECT_EQ(VARIANT::GetTextShares(owner.GetText()), 1u);

    // MakeOwned turns a borrowed text into a counted share.
    VARIANT again;
    again.InitBorrowed(owner);
    // From here on the variant has a share of its own and must be cleared like any other holder.
    again.MakeOwned();
    EXPECT_TRUE(again.IsOwned());
    EXPECT_EQ(VARIANT::GetTextShares(owner.GetText()), 2u);
    again.Clear();
    EXPECT_EQ(VARIANT::GetTextShares(owner.GetText()), 1u);
}

// Each setter runs twice with the same value: the first call must report a change and notify once,
// the second must do neither. Text cases build a temporary string each time, so equality has to be
// found by content and the setter must keep its own copy.
TEST_F(VariantTest, SettersCompareFirstAndNotifyOnlyRealChanges) {
    WATCH_RECORDER recorder;
    int deletions = 0;
    TEST_OBJECT* object = new TEST_OBJECT(&deletions);
    FAKE_INT_MODEL model;
    int marker = 0;

    struct Case {
        const char* name;
        // Plain function pointers: the lambdas capture nothing and get their object or model
        // through the void pointer.
        bool (*set)(VARIANT&, void*);
    };
    static const char kText[] = "text";
    static const int32_t kInts[] = {1, 2, 3};
    const Case cases[] = {
        {"int", [](VARIANT& v, void*) { return v.SetInt(42); }},
        {"int2", [](VARIANT& v, void*) { return v.SetInt2(-42); }},
        {"int64", [](VARIANT& v, void*) { return v.SetInt64(1LL << 40); }},
        {"double", [](VARIANT& v, void*) { return v.SetDouble(2.5); }},
        {"string", [](VARIANT& v, void*) { return v.SetString(std::string(kText).c_str()); }},
        {"model path", [](VARIANT& v, void*) { return v.SetString(kText, VT_MODEL_PATH); }},
        {"string n", [](VARIANT& v, void*) { return v.SetStringN("textual", 4); }},
        {"wstring", [](VARIANT& v, void*) { return v.SetWString(std::u16string(u"wide").c_str()); }},
        {"object", [](VARIANT& v, void* o) { return v.SetObject(static_cast<DYNAMIC_OBJECT*>(o)); }},
        {"raw", [](VARIANT& v, void* o) { return v.SetRawPointer(o); }},
        {"model", [](VARIANT& v, void* o) { return v.SetPointer(static_cast<IMODEL*>(o)); }},
        {"atom", [](VARIANT& v, void*) { return v.SetAtom(77); }},
        {"operator", [](VARIANT& v, void*) { return v.SetOperator(3); }},
    };
    for (const Case& c : cases) {
        // A void pointer must be cast back to the type it was made from. The model is therefore
        // turned into an IMODEL pointer first, since that base need not share its address.
        void* argument = std::string(c.name) == "object" ? static_cast<void*>(object)
                         : std::string(c.name) == "model" ? static_cast<void*>(static_cast<IMODEL*>(&model))
                                                          : static_cast<void*>(&marker);
        VARIANT v;
        v.SetWatched(true);
        // The variant of the next round may sit at the same address, so old entries would be
        // counted for it.
        recorder.notified.clear();
        EXPECT_TRUE(c.set(v, argument)) << c.name;
        EXPECT_EQ(recorder.CountFor(&v), 1) << c.name;
        EXPECT_TRUE(v.IsWatched()) << c.name;
        // The mark shows whether the second call really leaves the variant alone, because writing
        // a new value drops the mark.
        v.SetMark(true);
        EXPECT_FALSE(c.set(v, argument)) << c.name;
        EXPECT_EQ(recorder.CountFor(&v), 1) << c.name;
        EXPECT_TRUE(v.IsMarked()) << c.name;   // an unchanged value keeps everything
        EXPECT_TRUE(v.SetNil()) << c.name;
        EXPECT_FALSE(v.IsMarked()) << c.name;
        EXPECT_FALSE(v.SetNil()) << c.name;
        // SetNil added the second notification; setting nil on nil adds none.
        EXPECT_EQ(recorder.CountFor(&v), 2) << c.name;
    }

    // Always-changing setters.
    VARIANT v;
    // Int arrays and host objects are not compared with the old value, so the same input reports a
    // change again.
    EXPECT_TRUE(v.SetIntArray(kInts, kInts + 3));
    EXPECT_TRUE(v.SetIntArray(kInts, kInts + 3));
    EXPECT_TRUE(v.SetHostObject(object, true));
    EXPECT_TRUE(v.SetHostObject(object, true));
    // The second call gave up the reference of the first, so the count is 2 and not 3.
    EXPECT_EQ(object->GetRefCount(), 2u);
    v.Clear();
    object->Release();
    EXPECT_EQ(deletions, 1);
}

// A 64-bit or double value lives in a separate cell. An owned cell is reused, which the unchanged
// payload proves, and the change is still notified.
TEST_F(VariantTest, NumberCellsAreOverwrittenInPlaceWhenOwned) {
    WATCH_RECORDER recorder;
    VARIANT& v = I64(5);
    v.SetWatched(true);
    const uintptr_t cell = v.GetPayload();
    EXPECT_TRUE(v.SetInt64(6));
    EXPECT_EQ(v.GetPayload(), cell);
    EXPECT_EQ(v.AsInt64(), 6);
    EXPECT_EQ(recorder.CountFor(&v), 1);

    VARIANT& d = Dbl(1.5);
    const uintptr_t doubleCell = d.GetPayload();
    EXPECT_FALSE(d.SetDouble(1.5));
    EXPECT_TRUE(d.SetDouble(-0.25));
    EXPECT_EQ(d.GetPayload(), doubleCell);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(d.SetDouble(nan));
    EXPECT_TRUE(d.SetDouble(nan));   // NaN never equals itself

    // A borrowed cell is never written: the variant gets its own.
    VARIANT borrowed;
    // Writing into the borrowed cell would change v as well, so the setter has to allocate a new
    // cell here.
    borrowed.InitBorrowed(v);
    EXPECT_TRUE(borrowed.SetInt64(7));
    EXPECT_NE(borrowed.GetPayload(), cell);
    EXPECT_EQ(v.AsInt64(), 6);
    borrowed.Clear();
}

// Assign first compares type and content. Only a real difference releases the old value, copies
// the new one and notifies.
TEST_F(VariantTest, AssignCopiesUnlessEqual) {
    WATCH_RECORDER recorder;
    VARIANT& target = Make();
    target.SetWatched(true);
    VARIANT& text = Text("same");
    EXPECT_TRUE(target.Assign(text));
    EXPECT_EQ(target.GetText(), text.GetText());   // shared
    EXPECT_EQ(VARIANT::GetTextShares(text.GetText()), 2u);
    // Equality goes by the bytes, so the target keeps the block it shares with text.
    EXPECT_FALSE(target.Assign(Text("same")));   // equal bytes, other block
    EXPECT_FALSE(target.Assign(target));
    EXPECT_EQ(recorder.CountFor(&target), 1);

    EXPECT_TRUE(target.Assign(I64(9)));
    EXPECT_FALSE(target.Assign(I64(9)));
    // The number is the same 9, but a different type counts as a change.
    EXPECT_TRUE(target.Assign(Dbl(9)));   // another type
    EXPECT_FALSE(target.Assign(Dbl(9)));
    EXPECT_TRUE(target.Assign(WText(u"w")));
    EXPECT_FALSE(target.Assign(WText(u"w")));

    const int32_t values[] = {4, 5};
    VARIANT& array = Make();
    array.InitIntArray(values, values + 2);
    EXPECT_TRUE(target.Assign(array));
    EXPECT_NE(target.GetPayload(), array.GetPayload());   // duplicated
    // One leading int precedes the values, so index 2 holds the second value, 5.
    EXPECT_EQ(reinterpret_cast<const int32_t*>(target.GetPayload())[2], 5);

    int deletions = 0;
    TEST_OBJECT* object = new TEST_OBJECT(&deletions);
    VARIANT& held = Make();
    // Takes over the creator's reference, so the count stays 1 until Assign makes it 2.
    held.InitObjectNoAddRef(object);
    EXPECT_TRUE(target.Assign(held));
    EXPECT_EQ(object->GetRefCount(), 2u);
    // The six changes are text, int64, double, wide text, int array and object.
    EXPECT_EQ(recorder.CountFor(&target), 6);
    target.Clear();
    held.Clear();
    EXPECT_EQ(deletions, 1);
}

// A move hands over payload, ownership and mark without touching the share count. Being watched
// belongs to the variant and not to its value, so it stays behind.
TEST_F(VariantTest, MovesCarryOwnershipAndTheMark) {
    WATCH_RECORDER recorder;
    VARIANT& source = Text("moved");
    source.SetMark(true);
    source.SetWatched(true);
    const char* text = source.GetText();

    VARIANT raw;
    raw.MoveFrom(source);
    EXPECT_EQ(raw.GetText(), text);
    EXPECT_TRUE(raw.IsOwned());
    EXPECT_TRUE(raw.IsMarked());
    EXPECT_FALSE(raw.IsWatched());
    // The source ends as an owned nil. For a watched source that is a change, hence the
    // notification.
    EXPECT_EQ(source.GetType(), VT_NIL);
    EXPECT_TRUE(source.IsOwned());
    EXPECT_TRUE(source.IsWatched());
    EXPECT_EQ(recorder.CountFor(&source), 1);

    VARIANT& target = Text("old");
    target.SetWatched(true);
    // The old text is released, and the replacement counts as one change, not as a clear followed
    // by a set.
    target.MoveAssign(raw);
    EXPECT_EQ(target.GetText(), text);
    EXPECT_TRUE(target.IsMarked());
    EXPECT_TRUE(target.IsOwned());
    EXPECT_EQ(raw.GetType(), VT_NIL);
    EXPECT_EQ(recorder.CountFor(&target), 1);
    EXPECT_EQ(VARIANT::GetTextShares(text), 1u);

    // A borrowed source leaves the target borrowed.
    VARIANT& owner = Text("owner");
    VARIANT borrowed;
    borrowed.InitBorrowed(owner);
    // Ownership is not created by moving: the target now depends on owner staying alive.
    target.MoveAssign(borrowed);
    EXPECT_FALSE(target.IsOwned());
    EXPECT_EQ(target.GetText(), owner.GetText());
    // Without a check for the same variant, the move would reset its own source and lose the
    // value.
    target.MoveAssign(target);   // the same variant: nothing
    EXPECT_EQ(target.GetText(), owner.GetText());
}

// InitObject and InitCopy add a reference, while AdoptObject stores the pointer without holding
// one. The creator's own reference is the first of each count.
TEST_F(VariantTest, ObjectsAreReferencedAdoptedAndReleased) {
    int deletions = 0;
    TEST_OBJECT* object = new TEST_OBJECT(&deletions);
    VARIANT& a = Make();
    a.InitObject(object);
    EXPECT_EQ(object->GetRefCount(), 2u);
    VARIANT& copy = Make();
    copy.InitCopy(a);
    EXPECT_EQ(object->GetRefCount(), 3u);

    // Adopting the object already held: an owned variant gives its
    // reference up and becomes borrowed.
    EXPECT_FALSE(copy.AdoptObject(object));
    EXPECT_FALSE(copy.IsOwned());
    EXPECT_EQ(object->GetRefCount(), 2u);
    // The variant no longer holds a reference, so adopting again must not take a second one away.
    EXPECT_FALSE(copy.AdoptObject(object));
    EXPECT_EQ(object->GetRefCount(), 2u);

    VARIANT& other = Make();
    EXPECT_TRUE(other.AdoptObject(object));
    // A variant that adopts an object stays borrowed, so somebody else must keep the object alive.
    EXPECT_FALSE(other.IsOwned());
    EXPECT_EQ(object->GetRefCount(), 2u);
    EXPECT_FALSE(Make().AdoptObject(nullptr));   // nil stays nil

    VARIANT& nilTarget = Make();
    // A null object means nil, so it changes nothing on a nil variant and clears one that holds an
    // object.
    EXPECT_FALSE(nilTarget.SetObject(nullptr));
    EXPECT_TRUE(nilTarget.SetObject(object));
    EXPECT_TRUE(nilTarget.SetObject(nullptr));
    EXPECT_EQ(nilTarget.GetType(), VT_NIL);

    VARIANT& none = Make();
    none.InitObject(nullptr);
    EXPECT_EQ(none.GetType(), VT_NIL);

    a.Clear();
    EXPECT_EQ(deletions, 0);
    // The last reference goes here. The adopting variants still hold the old address, but clearing
    // a borrowed variant does not touch the object.
    object->Release();
    EXPECT_EQ(deletions, 1);
}

// Numbers compare by value across int, int64 and double; otherwise different types have a fixed
// order, with nil below int and int below text.
TEST_F(VariantTest, CompareOrdersNumbersTypesAndContents) {
    struct Case {
        const VARIANT* a;
        const VARIANT* b;
        int expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const VARIANT three = Int(3), zero = Int(0), minusOne = Int(-1);
    // Some rows are easy to get wrong: atoms sort in reverse, so 5 is greater than 7. NaN against
    // a number gives 0. Narrow texts return the result of strcmp itself. Wide characters count as
    // unsigned, so U+FFFF is greater than "a".
    const Case cases[] = {
        {&three, &Dbl(2.5), 1},
        {&I64(-1), &zero, -1},
        {&Text("a"), &three, 1},
        {&three, &Text("a"), -1},
        {&Atom(5), &Atom(7), 1},
        {&Atom(7), &Atom(5), -1},
        {&Atom(7), &Atom(7), 0},
        {&Dbl(nan), &three, 0},
        {&minusOne, &three, -1},
        {&I64(1LL << 40), &Dbl(1.0), 1},
        {&I64(5), &I32(5), 0},
        {&Text("abc"), &Text("abd"), strcmp("abc", "abd")},
        {&Text(""), &Text(nullptr), 0},
        {&WText(u"\xFFFF"), &WText(u"a"), 1},
        {&WText(u"a"), &WText(u"ab"), -1},
        {&Make(), &Make(), 0},
        {&Make(), &three, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VARIANT::Compare(*c.a, *c.b), c.expected)
            << int(c.a->GetType()) << " vs " << int(c.b->GetType());
    }
}

// Objects are equal if they are the same or if both report the same MEMBER_WHICH value. Otherwise
// the address alone gives the order.
TEST_F(VariantTest, CompareOfObjectsUsesTheirValueAndThenTheirAddress) {
    int deletions = 0;
    TEST_OBJECT* a = new TEST_OBJECT(&deletions);
    TEST_OBJECT* b = new TEST_OBJECT(&deletions);
    VARIANT& va = Make();
    va.InitObjectNoAddRef(a);
    VARIANT& vb = Make();
    vb.InitObjectNoAddRef(b);

    // The object at the higher address is the smaller one.
    const int byAddress = reinterpret_cast<uintptr_t>(a) > reinterpret_cast<uintptr_t>(b) ? -1 : 1;
    EXPECT_EQ(VARIANT::Compare(va, vb), byAddress);
    EXPECT_EQ(VARIANT::Compare(va, va), 0);
    EXPECT_FALSE(DYNAMIC_OBJECT::ValueEquals(a, b));

    a->hasWhich = b->hasWhich = true;
    a->which = b->which = 12;
    EXPECT_TRUE(DYNAMIC_OBJECT::ValueEquals(a, b));
    EXPECT_EQ(VARIANT::Compare(va, vb), 0);
    b->which = 13;
    // Different values do not decide the order: 12 against 13 falls back to the address.
    EXPECT_EQ(VARIANT::Compare(va, vb), byAddress);
    // An object can also be compared with a plain int, which is set against its reported value.
    EXPECT_TRUE(DYNAMIC_OBJECT::ValueEqualsVariant(a, Int(12)));
    EXPECT_FALSE(DYNAMIC_OBJECT::ValueEqualsVariant(a, Int(13)));
    // Here the variant holds the very object it is compared with.
    EXPECT_TRUE(DYNAMIC_OBJECT::ValueEqualsVariant(b, vb));
    EXPECT_EQ(a->GetRefCount(), 1u);   // the comparisons hold no reference

    va.Clear();
    vb.Clear();
    EXPECT_EQ(deletions, 2);
}

TEST_F(VariantTest, TruthOfEachType) {
    int deletions = 0;
    TEST_OBJECT* object = new TEST_OBJECT(&deletions);
    VARIANT& obj = Make();
    // This variant takes the creator's reference and the host variant below adds its own, so the
    // object is deleted only when both are cleared.
    obj.InitObjectNoAddRef(object);
    VARIANT& host = Make();
    host.SetHostObject(object, true);
    VARIANT& emptyList = List(VARIANT_LIST::GetEmpty());
    VARIANT& oneItem = List(VARIANT_LIST::Allocate(1));
    VARIANT& code = List(VARIANT_LIST::GetEmpty(), VT_CODE);

    struct Case {
        const VARIANT* v;
        bool expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const VARIANT zero = Int(0), seven = Int(7);
    // Only an empty text is false, so "0" is true. 1 << 33 has 32 zero low bits, so all 64 bits
    // must be tested. NaN and atom 0 are true. A host object is false even with an object in it,
    // and code is true even with an empty list.
    const Case cases[] = {
        {&Make(), false},        {&zero, false},          {&seven, true},
        {&I64(0), false},        {&I64(1LL << 33), true}, {&Dbl(0.0), false},
        {&Dbl(nan), true},       {&Text(""), false},      {&Text("0"), true},
        {&WText(u""), false},    {&WText(u"x"), true},    {&host, false},
        {&obj, true},            {&Atom(0), true},        {&emptyList, false},
        {&code, true},           {&oneItem, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.v->ToBool(), c.expected) << int(c.v->GetType());
    obj.Clear();
    host.Clear();
    EXPECT_EQ(deletions, 1);
}

TEST_F(VariantTest, IntegerReadsClampLikeA32BitLong) {
    struct Case {
        const VARIANT* v;
        int32_t expected;
    };
    // Texts and doubles beyond the range clamp to the nearest limit, but an int64 keeps its low 32
    // bits: 0x100000005 gives 5. Doubles lose their fraction towards zero, so -2.9 gives -2. Text
    // is read up to the first character that does not fit.
    const Case cases[] = {
        {&Text("99999999999"), INT32_MAX},
        {&Text("-99999999999"), INT32_MIN},
        {&Text("  -12abc"), -12},
        {&Text("x12"), 0},
        {&WText(u"99999999999"), INT32_MAX},
        {&WText(u" 77"), 77},
        {&I64(0x100000005LL), 5},
        {&Dbl(-2.9), -2},
        {&Dbl(1e20), INT32_MAX},
        {&Atom(5), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.v->AsInt(), c.expected) << int(c.v->GetType());
        int32_t out = -1;
        // Success is reported even when no number was found, so "x12" and an atom cannot be told
        // from a real 0 by the result.
        EXPECT_TRUE(c.v->ToInt(out));
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(VariantTest, WideAndDoubleConversions) {
    int64_t i64 = 99;
    // Two kinds of failure differ: text leaves the output alone, while an atom sets it to 0.
    EXPECT_FALSE(Text("5").ToInt64(i64));
    EXPECT_EQ(i64, 99);
    EXPECT_FALSE(Atom(3).ToInt64(i64));
    EXPECT_EQ(i64, 0);
    EXPECT_TRUE(Dbl(-7.9).ToInt64(i64));
    EXPECT_EQ(i64, -7);
    i64 = 99;
    // The exact form refuses every double, even one without a fraction, and keeps the old output.
    EXPECT_FALSE(Dbl(1.0).ToInt64Exact(i64));
    EXPECT_EQ(i64, 99);
    EXPECT_TRUE(Int(-3).ToInt64Exact(i64));
    EXPECT_EQ(i64, -3);
    EXPECT_EQ(Text("123").AsInt64(), 0);

    double d = 1;
    // Narrow text succeeds here whatever it contains, giving 0.0 if no number starts it.
    EXPECT_TRUE(Text("not a number").ToDouble(d));
    EXPECT_EQ(d, 0.0);
    // Leading space is skipped and the trailing x ignored: 2.5e1 = 25.
    EXPECT_TRUE(Text(" 2.5e1x").ToDouble(d));
    EXPECT_EQ(d, 25.0);
    // Wide text is refused here, and the earlier 25.0 is overwritten with 0.
    EXPECT_FALSE(WText(u"2.5").ToDouble(d));
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(I64(-4).AsDouble(), -4.0);

    // While this object lives, the conversions below must still read the dot as the decimal point.
    testing_support::COMMA_LOCALE locale;
    EXPECT_EQ(Text("2.5").AsDouble(), 2.5);
    EXPECT_EQ(WText(u"0.5").ToGcoorUnits(), 4194304);
    EXPECT_EQ(Text("-0.5").ToGcoorUnits(), -4194304);
    EXPECT_EQ(Dbl(1.0).ToGcoorUnits(), 8388608);
    // An int already counts in coordinate units and passes through, while texts and doubles are
    // degrees: 0.5 * 8388608 = 4194304.
    EXPECT_EQ(Int(12).ToGcoorUnits(), 12);
    EXPECT_EQ(Atom(12).ToGcoorUnits(), 0);
}

TEST_F(VariantTest, TextForms) {
    GetGlobalAtomTable();
    struct Case {
        const VARIANT* v;
        bool ok;
        const char* narrow;
        // Null means that the wide conversion has to fail and leave its output alone.
        const char16_t* wide;
    };
    // Narrow characters widen one to one, so E9 becomes U+00E9. Narrowing keeps the low byte, so
    // U+0142 becomes 0x42, a "B". Doubles print six decimals. Atoms have a narrow form only.
    const Case cases[] = {
        {&Make(), true, "", u""},
        {&I32(-12), true, "-12", u"-12"},
        {&I64(-(1LL << 40)), true, "-1099511627776", u"-1099511627776"},
        {&Text("caf\xE9"), true, "caf\xE9", u"caf\u00E9"},
        {&WText(u"A\u0142B"), true, "A\x42" "B", u"A\u0142B"},
        {&Dbl(2.5), true, "2.500000", u"2.500000"},
        {&Atom(26), true, "value", nullptr},
        {&Atom(ATOM_TABLE::NumberToAtom(4)), true, "<number>", nullptr},
    };
    for (const Case& c : cases) {
        // Starting from a known text shows whether the output was written, also for nil, which has
        // to replace it with an empty text.
        CSTRING narrow = CSTRING::ConstructCopy("untouched");
        EXPECT_EQ(c.v->ToString(narrow), c.ok);
        EXPECT_STREQ(narrow.GetText(), c.narrow) << int(c.v->GetType());
        WSTRING wide = WSTRING::ConstructCopy(u"untouched");
        EXPECT_EQ(c.v->ToWString(wide), c.wide != nullptr);
        EXPECT_TRUE(wide.Equals(WSTRING::ConstructCopy(c.wide != nullptr ? c.wide : u"untouched")))
            << int(c.v->GetType());
    }
    VARIANT& path = Make();
    path.InitString("a.b", VT_MODEL_PATH);
    CSTRING narrow = CSTRING::ConstructCopy("untouched");
    // A model path is stored like text but has no text form here.
    EXPECT_FALSE(path.ToString(narrow));
    EXPECT_STREQ(narrow.GetText(), "untouched");
}

TEST_F(VariantTest, Atoms) {
    ATOM_TABLE* table = GetGlobalAtomTable();
    // A small number becomes an atom by adding it to 0x60000000.
    EXPECT_EQ(Int(5).ToAtom(), 0x60000005u);
    // 0x60000000 + 0x40000000 would pass the upper end of the number atoms, so the result stops at
    // 0x7FFFFFFF.
    EXPECT_EQ(Int(1 << 30).ToAtom(), 0x7FFFFFFFu);
    EXPECT_EQ(Text("while").ToAtom(), 11u);
    // An unknown text is entered in the table, so a later Find returns the same id.
    const uint32_t fresh = Text("variant_test_fresh").ToAtom();
    EXPECT_EQ(table->Find("variant_test_fresh"), fresh);
    EXPECT_EQ(Atom(42).ToAtom(), 42u);
    // Wide text and doubles have no atom, which is reported as 0.
    EXPECT_EQ(WText(u"while").ToAtom(), 0u);
    EXPECT_EQ(Dbl(1).ToAtom(), 0u);
}

TEST_F(VariantTest, CoordinatesFromNumbersAndText) {
    GCOOR out;
    // Text gives the latitude first, then the longitude.
    ASSERT_TRUE(Text("52.5,13.25").ToGcoor(out));
    EXPECT_EQ(out.longitude, static_cast<int32_t>(13.25 * 8388608));
    EXPECT_EQ(out.latitude, static_cast<int32_t>(52.5 * 8388608));

    // Both parts must be numbers and the comma must follow the first at once. The output is
    // written only after both have been read, so a half-valid text changes neither field.
    for (const char* bad : {"52.5", "52.5 ,13", "52.5,", "x,1", ""}) {
        GCOOR untouched;
        untouched.longitude = 11;
        untouched.latitude = 22;
        EXPECT_FALSE(Text(bad).ToGcoor(untouched)) << bad;
        EXPECT_EQ(untouched.longitude, 11) << bad;
        EXPECT_EQ(untouched.latitude, 22) << bad;
    }
    ASSERT_TRUE(Text(" -33.5, -70.25").ToGcoor(out));
    // Space before either number is allowed: -33.5 * 8388608 = -281018368.
    EXPECT_EQ(out.latitude, -281018368);
    EXPECT_EQ(out.longitude, -589299712);

    // A plain int goes into both fields unchanged, without scaling.
    ASSERT_TRUE(Int(-9).ToGcoor(out));
    EXPECT_EQ(out.longitude, -9);
    EXPECT_EQ(out.latitude, -9);
    EXPECT_FALSE(WText(u"1,2").ToGcoor(out));
    EXPECT_FALSE(Dbl(1).ToGcoor(out));

    // Through a model and back, negative fields included.
    const GCOOR positions[] = {{0x0B000000, 0x1A400000}, {-0x0B000000, -0x1A400000}, {5, -1}, {-1, 5}};
    // Both fields are packed into one int64. A negative low half must not spread its sign into the
    // high half, which the rows mixing 5 and -1 would reveal.
    for (const GCOOR& p : positions) {
        FAKE_GCOOR_MODEL model(p);
        VARIANT& v = Make();
        v.LoadFromValue(&model, false);
        EXPECT_EQ(v.GetType(), VT_INT64);
        GCOOR back;
        ASSERT_TRUE(v.ToGcoor(back));
        EXPECT_EQ(back.longitude, p.longitude);
        EXPECT_EQ(back.latitude, p.latitude);
        EXPECT_TRUE(v.EqualsValue(&model));
    }
}

TEST_F(VariantTest, DatesAndTimesOfDay) {
    TIMETYPE time;
    ASSERT_TRUE(Int(-1).ToTimeOfDay(time));
    // Times are taken modulo one day: -1 + 86400000 = 86399999.
    EXPECT_EQ(time.value, 86399999);
    ASSERT_TRUE(I64(-1).ToTimeOfDay(time));
    EXPECT_EQ(time.value, 86399999);
    // A thousand whole days drop out and 5 milliseconds remain; the sum does not fit into 32 bits.
    ASSERT_TRUE(I64(86400000LL * 1000 + 5).ToTimeOfDay(time));
    EXPECT_EQ(time.value, 5);
    EXPECT_FALSE(Dbl(1).ToTimeOfDay(time));

    DATETYPE date;
    // The type decides the meaning: an int is the packed date itself, while an int64 counts
    // seconds since 1970.
    ASSERT_TRUE(Int(static_cast<int32_t>(DATETYPE(2024, 2, 29).GetPacked())).ToPackedDate(date));
    EXPECT_EQ(date.GetDay(), 29);
    ASSERT_TRUE(I64(86400LL * 365).ToPackedDate(date));
    // 1970 has 365 days, so this many seconds end on the first day of 1971.
    EXPECT_EQ(date.GetYear(), 1971);
    EXPECT_FALSE(Text("2024").ToPackedDate(date));

    DATETIMETYPE dt;
    ASSERT_TRUE(I64((1LL << 32) + 86400 + 61).ToDateTime(dt));   // low 32 bits
    // Of the low 32 bits, 86461 seconds, one day leads to 2 January and 61 seconds remain as 61000
    // milliseconds.
    EXPECT_EQ(dt.date.GetDay(), 2);
    EXPECT_EQ(dt.time.value, 61000);
    EXPECT_FALSE(Atom(1).ToDateTime(dt));
}

TEST_F(VariantTest, NegateChangesNumbersOnly) {
    VARIANT v = Int(5);
    v.Negate();
    EXPECT_EQ(v.GetInt(), -5);
    v.SetInt(INT32_MIN);
    v.Negate();
    // The smallest int has no positive counterpart, so it stays as it is.
    EXPECT_EQ(v.GetInt(), INT32_MIN);
    VARIANT& big = I64(-(1LL << 40));
    big.Negate();
    EXPECT_EQ(big.AsInt64(), 1LL << 40);
    VARIANT& d = Dbl(1.5);
    d.Negate();
    EXPECT_EQ(d.AsDouble(), -1.5);
    VARIANT& t = Text("5");
    t.Negate();
    // Text that looks like a number is not converted.
    EXPECT_STREQ(t.GetText(), "5");
}

TEST_F(VariantTest, ModelsAndCallableObjects) {
    FAKE_INT_MODEL model;
    VARIANT& m = Make();
    m.SetPointer(&model);
    EXPECT_EQ(m.GetModel(), &model);

    // Static because the resolver is a plain function pointer, so its lambda cannot capture
    // locals.
    static IMODEL* resolved = nullptr;
    static std::string askedPath;
    resolved = &model;
    SetModelPathResolver([](const char* path, int32_t kind, int32_t parse) -> IMODEL* {
        askedPath = path;
        // Answering only for two zeros makes the test fail if the variant passes any other kind or
        // parse value.
        return kind == 0 && parse == 0 ? resolved : nullptr;
    });
    VARIANT& path = Make();
    path.InitString("group.member", VT_MODEL_PATH);
    EXPECT_EQ(path.GetModel(), &model);
    EXPECT_EQ(askedPath, "group.member");
    // The resolver is global, so it is removed before later tests can meet it. Without one, a path
    // has no model.
    SetModelPathResolver(nullptr);
    EXPECT_EQ(path.GetModel(), nullptr);
    EXPECT_EQ(Text("group.member").GetModel(), nullptr);

    TEST_OBJECT* object = new TEST_OBJECT;
    VARIANT& o = Make();
    o.InitObjectNoAddRef(object);
    EXPECT_FALSE(o.IsCallableObject());
    object->callable = true;
    EXPECT_TRUE(o.IsCallableObject());
    VARIANT& host = Make();
    host.SetHostObject(object, true);
    // The same callable object does not count as callable when it is held as a host object.
    EXPECT_FALSE(host.IsCallableObject());
}

// The flag of LoadFromValue flips the result: narrow text arrives wide, wide text arrives narrow,
// and a bool is inverted. The return value tells whether the variant changed.
TEST_F(VariantTest, LoadFromModelsByKind) {
    FAKE_CSTRING_MODEL narrow(CSTRING::ConstructCopy("caf\xE9"));
    VARIANT& v = Make();
    EXPECT_TRUE(v.LoadFromValue(&narrow, true));
    EXPECT_EQ(v.GetType(), VT_WTEXT);
    EXPECT_EQ(v.GetWText()[3], u'\u00E9');
    EXPECT_TRUE(v.LoadFromValue(&narrow, false));
    EXPECT_EQ(v.GetType(), VT_TEXT);
    EXPECT_FALSE(v.LoadFromValue(&narrow, false));   // unchanged

    FAKE_WSTRING_MODEL wide(WSTRING::ConstructCopy(u"A\u0142"));
    EXPECT_TRUE(v.LoadFromValue(&wide, true));
    EXPECT_EQ(v.GetType(), VT_TEXT);
    // Going from wide to narrow keeps the low byte: U+0142 becomes 0x42.
    EXPECT_STREQ(v.GetText(), "A\x42");
    EXPECT_TRUE(v.LoadFromValue(&wide, false));
    EXPECT_EQ(v.GetType(), VT_WTEXT);

    FAKE_BOOL_MODEL boolModel(true);
    v.LoadFromValue(&boolModel, false);
    EXPECT_EQ(v.GetType(), VT_INT);
    EXPECT_EQ(v.GetInt(), 1);
    v.LoadFromValue(&boolModel, true);
    EXPECT_EQ(v.GetInt(), 0);

    FAKE_QWORD_MODEL qword(0xFFFFFFFFFFFFFFFFull);
    v.LoadFromValue(&qword, false);
    // The 64 bits are kept as they are, so the largest unsigned value reads as -1.
    EXPECT_EQ(v.AsInt64(), -1);
    FAKE_DOUBLE_MODEL dbl(0.125);
    v.LoadFromValue(&dbl, false);
    EXPECT_EQ(v.GetType(), VT_DOUBLE);
    EXPECT_EQ(v.AsDouble(), 0.125);
    FAKE_DATE_MODEL date(DATETYPE(2030, 12, 31));
    v.LoadFromValue(&date, false);
    EXPECT_EQ(static_cast<uint32_t>(v.GetInt()), DATETYPE(2030, 12, 31).GetPacked());
    DATETIMETYPE late;
    late.SetFromUnixSeconds(0xF0000000u);   // beyond 2038: zero-extended
    FAKE_DATETIME_MODEL dateTime(late);
    v.LoadFromValue(&dateTime, false);
    EXPECT_EQ(v.AsInt64(), 0xF0000000LL);
    FAKE_TIME_MODEL time(TIMETYPE(1, 2, 3, 4));
    v.LoadFromValue(&time, false);
    // 1 h 2 min 3 s 4 ms is 3600000 + 120000 + 3000 + 4 milliseconds.
    EXPECT_EQ(v.AsInt64(), 3723004);
    FAKE_TIMESPAN_MODEL span(TIMESPAN(-5));
    v.LoadFromValue(&span, false);
    EXPECT_EQ(v.AsInt64(), -5);

    // A node answers through its "value" member; without one, and for
    // kinds without a value, the variant holds the model itself.
    FAKE_INT_MODEL inner(31);
    FAKE_NODE_MODEL node;
    node.member = &inner;
    v.LoadFromValue(&node, false);
    // The kind shows that the node was asked for its member and not read itself.
    EXPECT_EQ(node.lastKind, 3);
    EXPECT_EQ(v.GetInt(), 31);
    // Without the member, the variant refers to the node instead of becoming nil.
    node.member = nullptr;
    v.LoadFromValue(&node, false);
    EXPECT_EQ(v.GetType(), VT_MODEL);
    EXPECT_EQ(v.GetModel(), &node);

    FAKE_GENERIC_MODEL generic;
    generic.value.InitString("generic");
    EXPECT_TRUE(v.LoadFromValue(&generic, false));
    EXPECT_STREQ(v.GetText(), "generic");
    EXPECT_EQ(v.GetText(), generic.value.GetText());   // shared
    generic.hasValue = false;
    EXPECT_TRUE(v.LoadFromValue(&generic, false));
    // A generic model without a value makes the variant nil, although its value field still holds
    // the text.
    EXPECT_EQ(v.GetType(), VT_NIL);
}

// Kinds differ in what happens when a value does not convert: some models are left alone, others
// receive a default. The sets counter tells the two apart.
TEST_F(VariantTest, StoreToModelsByKind) {
    FAKE_BOOL_MODEL boolModel(false);
    // With the flag the truth value is inverted on the way in, so 0 stores true and the non-empty
    // "x" stores false.
    Int(0).StoreToValue(&boolModel, true);
    EXPECT_TRUE(boolModel.value);
    Text("x").StoreToValue(&boolModel, true);
    EXPECT_FALSE(boolModel.value);
    Text("x").StoreToValue(&boolModel, false);
    EXPECT_TRUE(boolModel.value);

    FAKE_INT_MODEL intModel(5);
    Atom(9).StoreToValue(&intModel, false);   // always stored
    // An atom reads as 0, and that 0 replaces the 5.
    EXPECT_EQ(intModel.value, 0);
    EXPECT_EQ(intModel.sets, 1);

    FAKE_QWORD_MODEL qword(7);
    Text("8").StoreToValue(&qword, false);
    // Text has no 64-bit form, so the model keeps its 7, while the 8.5 below is cut to 8.
    EXPECT_EQ(qword.sets, 0);
    Dbl(8.5).StoreToValue(&qword, false);
    EXPECT_EQ(qword.value, 8u);

    FAKE_CSTRING_MODEL narrow;
    Atom(26).StoreToValue(&narrow, false);
    EXPECT_STREQ(narrow.value.GetText(), "value");
    Make().StoreToValue(&narrow, false);
    // Nil has a text form, the empty one, so it is stored.
    EXPECT_STREQ(narrow.value.GetText(), "");
    FAKE_WSTRING_MODEL wide;
    Atom(26).StoreToValue(&wide, false);
    // An atom has no wide form, so nothing is stored.
    EXPECT_EQ(wide.sets, 0);
    Int(-4).StoreToValue(&wide, false);
    EXPECT_TRUE(wide.value.Equals(WSTRING::ConstructCopy(u"-4")));

    FAKE_DATETIME_MODEL dateTime;
    Text("x").StoreToValue(&dateTime, false);
    // This kind is written even when the conversion fails; it then gets an empty date, 0, and the
    // time -1.
    EXPECT_EQ(dateTime.sets, 1);
    EXPECT_EQ(dateTime.value.date.GetPacked(), 0u);
    EXPECT_EQ(dateTime.value.time.value, -1);
    Int(86400 + 60).StoreToValue(&dateTime, false);
    // 86460 seconds are one day and 60 seconds, so 2 January and 60000 milliseconds.
    EXPECT_EQ(dateTime.value.date.GetDay(), 2);
    EXPECT_EQ(dateTime.value.time.value, 60000);

    FAKE_TIMESPAN_MODEL span;
    Dbl(3).StoreToValue(&span, false);
    EXPECT_EQ(span.sets, 0);
    I64(-3).StoreToValue(&span, false);
    EXPECT_EQ(span.value.value, -3);

    FAKE_GCOOR_MODEL coordinate;
    Text("1.5,2").StoreToValue(&coordinate, false);
    // The first number is the latitude: 1.5 * 8388608 = 12582912, and 2 * 8388608 = 16777216 is
    // the longitude.
    EXPECT_EQ(coordinate.value.latitude, 12582912);
    EXPECT_EQ(coordinate.value.longitude, 16777216);

    FAKE_TIME_MODEL time;
    Int(-1).StoreToValue(&time, false);
    // Storing wraps into the day, just as reading a time of day does.
    EXPECT_EQ(time.value.value, 86399999);
    FAKE_DATE_MODEL date;
    Dbl(1).StoreToValue(&date, false);
    EXPECT_EQ(date.sets, 0);

    FAKE_GENERIC_MODEL generic;
    Text("stored").StoreToValue(&generic, false);
    EXPECT_STREQ(generic.value.GetText(), "stored");
    // A generic model that holds no value is not written either, so the earlier text remains.
    generic.hasValue = false;
    Text("again").StoreToValue(&generic, false);
    EXPECT_STREQ(generic.value.GetText(), "stored");
}

// The model's kind decides how the variant is read before comparing, so the same variant may equal
// one model and not another.
TEST_F(VariantTest, EqualsValueByKind) {
    FAKE_BOOL_MODEL boolModel(true);
    // Any non-zero int stands for true.
    EXPECT_TRUE(Int(3).EqualsValue(&boolModel));
    EXPECT_FALSE(I64(3).EqualsValue(&boolModel));   // only ints
    FAKE_INT_MODEL intModel(12);
    EXPECT_TRUE(Text("12").EqualsValue(&intModel));
    FAKE_QWORD_MODEL qword(0xFFFFFFFFFFFFFFFFull);
    // -1 widens to 64 one bits, the same pattern as the largest unsigned value.
    EXPECT_TRUE(Int(-1).EqualsValue(&qword));
    EXPECT_FALSE(Text("-1").EqualsValue(&qword));
    FAKE_DOUBLE_MODEL dbl(0.0);
    // No number can be read from "zero", which gives 0.0 and therefore matches.
    EXPECT_TRUE(Text("zero").EqualsValue(&dbl));
    FAKE_CSTRING_MODEL narrow(CSTRING::ConstructCopy("7"));
    EXPECT_TRUE(Text("7").EqualsValue(&narrow));
    EXPECT_TRUE(Int(7).EqualsValue(&narrow));
    // A text model compares characters: the int 7 is written as "7" and matches, while "07" does
    // not.
    EXPECT_FALSE(Text("07").EqualsValue(&narrow));
    FAKE_WSTRING_MODEL wide(WSTRING::ConstructCopy(u"7"));
    EXPECT_TRUE(WText(u"7").EqualsValue(&wide));
    EXPECT_TRUE(Text("7").EqualsValue(&wide));
    EXPECT_FALSE(Atom(7).EqualsValue(&wide));
    FAKE_TIME_MODEL time(TIMETYPE(0, 0, 0, 5));
    // 86400005 is one day and 5 milliseconds, and the day drops out before comparing.
    EXPECT_TRUE(I64(86400005).EqualsValue(&time));
    FAKE_TIMESPAN_MODEL span(TIMESPAN(5));
    EXPECT_TRUE(Int(5).EqualsValue(&span));
    EXPECT_FALSE(Dbl(5).EqualsValue(&span));
    FAKE_DATE_MODEL date(DATETYPE(2000, 1, 1));
    EXPECT_TRUE(Int(static_cast<int32_t>(DATETYPE(2000, 1, 1).GetPacked())).EqualsValue(&date));
    FAKE_DATETIME_MODEL dateTime;
    EXPECT_FALSE(Make().EqualsValue(&dateTime));   // never equal
    FAKE_GENERIC_MODEL generic;
    generic.value.SetInt(4);
    EXPECT_TRUE(Int(4).EqualsValue(&generic));
    // A generic model holds a variant, so the type has to match too, although Compare finds an
    // int64 and an int of equal value the same.
    EXPECT_FALSE(I64(4).EqualsValue(&generic));   // same value, other type
    generic.hasValue = false;
    EXPECT_FALSE(Int(4).EqualsValue(&generic));
}

}  // namespace

}  // namespace variant_test
