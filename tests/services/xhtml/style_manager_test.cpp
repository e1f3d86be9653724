/*
 * Checks how style text becomes name and value pairs, how a manager merges added text into the
 * style of a tag, and how the repository hands the manager out as a service. The small helpers
 * turn the program's string type into standard strings, so that whole lists can be compared in one
 * expectation.
 */
#include "services/xhtml/style_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/repository_records.h"

namespace style_manager_test {

namespace {

typedef std::vector<std::pair<std::u16string, std::u16string>> PAIRS;

WSTRING W(const char16_t* text) {
    return WSTRING::ConstructCopy(text);
}

std::u16string U(const WSTRING& text) {
    return std::u16string(text.GetText(), size_t(text.GetLength()));
}

PAIRS Pairs(const TAG_STYLE& style) {
    PAIRS pairs;
    // Names and values are parallel lists: index i in both makes one pair, so the order of
    // declarations is compared too.
    for (size_t i = 0; i < style.names.size(); ++i) pairs.emplace_back(U(style.names[i]), U(style.values[i]));
    return pairs;
}

TEST(StyleManager, DeclarationsGivePairsOnlyForEndedDeclarationsWithANameAndKeepInnerBlanks) {
    struct CASE {
        const char16_t* text;
        PAIRS pairs;
    };
    // A part without a colon takes the name before it, so "a:1;2;" gives a=1 and a=2. An empty
    // name ends the reading: "b:2;:1;c:3;" keeps b and loses c. An empty value is still a pair.
    const CASE cases[] = {
        {u"a:1;2;", {{u"a", u"1"}, {u"a", u"2"}}},
        {u"a:1", {}},
        {u":1;b:2;", {}},
        {u"b:2;:1;c:3;", {{u"b", u"2"}}},
        {u"color:cornflower blue;", {{u"color", u"cornflower blue"}}},
        {u"  border  :  3  ;\n\tfont-color:red;", {{u"border", u"3"}, {u"font-color", u"red"}}},
        {u"a:;", {{u"a", u""}}},
        {u"", {}},
    };
    for (const CASE& c : cases) {
        TAG_STYLE style;
        STYLE_MANAGER::ParseDeclarations(W(c.text), style);
        EXPECT_EQ(Pairs(style), c.pairs) << std::string(c.text, c.text + std::u16string(c.text).size());
    }
}

TEST(StyleManager, StartsWithTheLinkStyleAndMergesAddedDeclarationsIntoAKnownTag) {
    STYLE_MANAGER manager;
    const TAG_STYLE* link = manager.FindStyle(W(u"a"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->kind, XHTML::STYLE_MANAGER::KIND_DEFAULT);
    EXPECT_EQ(Pairs(*link),
              (PAIRS{{u"text-decoration", u"underline"}, {u"font-color", u"cornflowerblue"}, {u"border", u"3"}}));

    // A known name gets its new value in its old place, and the new name margin goes to the end.
    // The 7 has no effect on the kind.
    manager.AddStyle(W(u"a"), W(u"text-decoration:none;margin:2;"), 7);
    link = manager.FindStyle(W(u"a"));
    EXPECT_EQ(link->kind, XHTML::STYLE_MANAGER::KIND_DEFAULT) << "a merge keeps the style's kind";
    EXPECT_EQ(Pairs(*link), (PAIRS{{u"text-decoration", u"none"},
                                   {u"font-color", u"cornflowerblue"},
                                   {u"border", u"3"},
                                   {u"margin", u"2"}}));

    // Tags compare exactly: "A" is another tag.
    manager.AddStyle(W(u"A"), W(u"color:cornflower blue;"), 5);
    const TAG_STYLE* upper = manager.FindStyle(W(u"A"));
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->kind, 5);
    EXPECT_EQ(Pairs(*upper), (PAIRS{{u"color", u"cornflower blue"}}));
    EXPECT_EQ(manager.FindStyle(W(u"b")), nullptr);
}

TEST(StyleManager, IsRegisteredUnderItsInterfaceNameWithTheDefaultStyle) {
    MODULE_RECORD executable{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
    REPOSITORY repository(&executable);
    EXPECT_STREQ(XHTML::STYLE_MANAGER::NAME().text, "XHTML::STYLE_MANAGER::NAME()");
    SERVICE_OBJECT* service = repository.GetService(XHTML::STYLE_MANAGER::NAME());
    ASSERT_NE(service, nullptr);
    // The cast checks the real type of the object behind the registered name.
    STYLE_MANAGER* manager = dynamic_cast<STYLE_MANAGER*>(service);
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(manager->FindStyle(W(u"a")), nullptr);
    // The service goes back under the name it was fetched by.
    repository.ReleaseService(XHTML::STYLE_MANAGER::NAME(), service);
}

}  // namespace

}  // namespace style_manager_test
