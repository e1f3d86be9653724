// The equality of list filter keys and attribute tests, by value type.
#include "ui/description/styles/key_matcher.h"

#include "basic/atom_table.h"
#include "basic/property_object.h"
#include "basic/variant.h"

#include <gtest/gtest.h>

namespace key_matcher_test {
namespace {

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

TEST(MatchValueToKeyTest, EachValueTypeAgainstTheKey) {
    // The table keeps plain pointers to both objects, so the test holds its own references until
    // the loop is done.
    auto* named = new PROPERTY_OBJECT();
    named->SetName("OK");
    auto* other = new PROPERTY_OBJECT();
    other->SetName("nope");

    // Picks the setter used in the loop. PATH is text stored as VT_MODEL_PATH, which matches by
    // other rules than TEXT.
    enum SETUP { NIL, INT, TEXT, ATOM, OBJECT, DOUBLE, PATH };
    struct CASE {
        const char* key;
        bool hasNumber;
        SETUP type;
        int32_t number;
        const char* text;
        DYNAMIC_OBJECT* object;
        bool matches;
    };
    // The matcher's number is 5 while its text is unrelated, so each row shows which of the two
    // was used: ints go by the number, and only with hasNumber set; text, atoms and object names
    // go by the text in any case. Nil equals the empty key alone. A path needs the key's leading
    // "%", so "a.b" fails, and so does an empty path against the empty key. A double fails even at
    // 5.
    const CASE cases[] = {
        {"Ok", true, NIL, 0, nullptr, nullptr, false},
        {"", true, NIL, 0, nullptr, nullptr, true},
        {"Ok", true, INT, 5, nullptr, nullptr, true},
        {"Ok", true, INT, 4, nullptr, nullptr, false},
        {"Ok", false, INT, 5, nullptr, nullptr, false},
        {"Ok", true, OBJECT, 0, nullptr, named, true},
        {"Ok", true, OBJECT, 0, nullptr, other, false},
        {"Ok", true, TEXT, 0, "ok", nullptr, true},
        {"Ok", true, TEXT, 0, "oka", nullptr, false},
        {"Ok", true, ATOM, 0, "ok", nullptr, true},
        {"Ok", true, ATOM, 0, "okay", nullptr, false},
        {"Ok", true, DOUBLE, 5, nullptr, nullptr, false},
        {"%a.b", true, PATH, 0, "a.b", nullptr, true},
        {"%A.B", true, PATH, 0, "a.b", nullptr, true},
        {"%a.b", true, PATH, 0, "a.c", nullptr, false},
        {"a.b", true, PATH, 0, "a.b", nullptr, false},
        {"", true, PATH, 0, "", nullptr, false},
    };
    for (const CASE& c : cases) {
        KEY_MATCHER matcher;
        matcher.text = c.key;
        matcher.number = 5;
        matcher.hasNumber = c.hasNumber;
        VARIANT value;
        switch (c.type) {
        case NIL: break;
        case INT: value.SetInt(c.number); break;
        case TEXT: value.SetString(c.text); break;
        case ATOM: value.SetAtom(Atom(c.text)); break;
        case OBJECT: value.SetObject(c.object); break;
        case DOUBLE: value.SetDouble(c.number); break;
        case PATH: value.SetString(c.text, VT_MODEL_PATH); break;
        }
        EXPECT_EQ(MatchValueToKey(matcher, value), c.matches)
            << "key " << c.key << ", value type " << int(c.type) << " " << (c.text ? c.text : "");
        // Ends the value's hold on its text or object before the objects are released below.
        value.Clear();
    }
    named->Release();
    other->Release();
}

}  // namespace
}  // namespace key_matcher_test
