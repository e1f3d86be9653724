/*
 * Runs ParseMarkup on short texts and checks the error code and position, the tree that comes back
 * and the order and decoding of its content. PARSED does the parse and holds the result for the
 * length of a scope, while handles taken from GetChild or GetItem are separate references that the
 * tests release themselves. The parse options are shared by the process, so a test that needs
 * other options sets them before it parses, and the fixture puts the defaults back.
 */
#include "basic/markup_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace markup_parser_test {

namespace {

// Turns null into a visible text, so that a null can be compared and printed without building a
// string from it, and stays distinct from an empty text.
std::u16string S(const char16_t* text) { return text ? std::u16string(text) : std::u16string(u"(null)"); }

// For traces: the low bytes of the text.
std::string Narrow(const char16_t* text) {
    std::string narrow;
    for (char16_t c : S(text)) narrow += static_cast<char>(c);
    return narrow;
}

// Holds the caller's reference on a parse result.
struct PARSED {
    MARKUP_NODE node;
    // The tests expect no negative line or column, so a position that the parse leaves unwritten
    // shows up as a failure.
    MARKUP_ERROR error{-1, -1, -1};

    PARSED(const char16_t* text, const char16_t* expectedRoot = nullptr) {
        // Assigned in the body because error is declared after node: in an initializer list the
        // parse would run first, and the -1 values would then overwrite its report.
        node = ParseMarkup(text, expectedRoot, &error);
    }
    // Also runs when a failed ASSERT leaves the test early.
    ~PARSED() { node.Release(); }
    // A copy would release the same reference a second time.
    PARSED(const PARSED&) = delete;
    PARSED& operator=(const PARSED&) = delete;
};

// The parse options are process-wide: every test starts from the defaults
// and leaves them so.
class MarkupParser : public ::testing::Test {
protected:
    // The third argument turns trimming of texts on, and the fourth drops comments; the tests
    // below switch each of them off once. The first two keep these values throughout.
    void SetUp() override { SetMarkupOptions(0, false, true, true); }
    void TearDown() override { SetMarkupOptions(0, false, true, true); }
};

// What a parse result is expected to be.
const char16_t* const EMPTY_NODE = nullptr;
// Serves as a marker: the table loop compares its address, not its characters, and then expects a
// node whose name is null.
const char16_t DOCUMENT_NODE[] = u"(document)";

TEST_F(MarkupParser, CodesPositionsAndResults) {
    struct CASE {
        const char16_t* text;
        // Null asks for no particular element. A name is matched without regard to case, so "B"
        // finds b below a.
        const char16_t* expectedRoot;
        int32_t code;
        int32_t line;
        int32_t column;
        const char16_t* result;     // a name, DOCUMENT_NODE or EMPTY_NODE
        const char16_t* child;      // name of the result's first child, or null
        const char16_t* attribute;  // name of its first attribute (no value), or null
    };
    // Positions count from 1 and lie just after the last character read: "<a></b>" has 7
    // characters, so its error is at column 8. An unclosed comment is reported after its opening
    // marker, which fills columns 4 to 7, hence 8. A bad reference in a text is noticed only when
    // the text ends: "</" fills columns 10 and 11, hence 12. Line and column stay 0 on success,
    // for a null text and when the expected root is not found. In these rows only
    // MARKUP_NOT_CLOSED and MARKUP_NO_ELEMENT come with a node despite the error.
    const CASE cases[] = {
        {u"", nullptr, MARKUP_NO_ELEMENT, 1, 1, DOCUMENT_NODE, nullptr, nullptr},
        {u"<a/>", nullptr, MARKUP_OK, 0, 0, u"a", nullptr, nullptr},
        {u"<a></A>", nullptr, MARKUP_OK, 0, 0, u"a", nullptr, nullptr},
        // The one end tag closes b (code 1, just after it) and then a.
        {u"<a><b></a>", nullptr, MARKUP_NOT_CLOSED, 1, 11, u"a", u"b", nullptr},
        {u"<a></b>", nullptr, MARKUP_UNMATCHED_END_TAG, 1, 8, EMPTY_NODE, nullptr, nullptr},
        {u"</a>", nullptr, MARKUP_NO_ELEMENT, 1, 5, DOCUMENT_NODE, nullptr, nullptr},
        {u"<a b", nullptr, MARKUP_NOT_CLOSED, 1, 5, u"a", nullptr, u"b"},
        {u"<a=", nullptr, MARKUP_BAD_TOKEN, 1, 4, EMPTY_NODE, nullptr, nullptr},
        {u"<a x=1 <b>", nullptr, MARKUP_BAD_TOKEN, 1, 9, EMPTY_NODE, nullptr, nullptr},
        {u"<a></>", nullptr, MARKUP_BAD_END_TAG, 1, 7, EMPTY_NODE, nullptr, nullptr},
        {u"<a></a x>", nullptr, MARKUP_BAD_END_TAG, 1, 9, EMPTY_NODE, nullptr, nullptr},
        {u"<a><></a>", nullptr, MARKUP_NO_NAME, 1, 6, EMPTY_NODE, nullptr, nullptr},
        {u"<>", nullptr, MARKUP_NO_ELEMENT, 1, 3, DOCUMENT_NODE, nullptr, nullptr},
        {u"<a>&#6x5;</a>", nullptr, MARKUP_BAD_CHAR_REFERENCE, 1, 12, EMPTY_NODE, nullptr, nullptr},
        {u"<a v='&#65'/>", nullptr, MARKUP_BAD_CHAR_REFERENCE, 1, 12, EMPTY_NODE, nullptr, nullptr},
        {u"\n<a>", nullptr, MARKUP_NOT_CLOSED, 2, 4, u"a", nullptr, nullptr},
        {u"<a>\n<b>\r\nxy", nullptr, MARKUP_NOT_CLOSED, 3, 3, u"a", u"b", nullptr},
        {u"<a><!-- x </a>", nullptr, MARKUP_RAW_NOT_CLOSED, 1, 8, EMPTY_NODE, nullptr, nullptr},
        {u"<!DOCTYPE r", nullptr, MARKUP_NO_ELEMENT, 1, 10, DOCUMENT_NODE, nullptr, nullptr},
        {nullptr, nullptr, MARKUP_NO_TEXT, 0, 0, EMPTY_NODE, nullptr, nullptr},
        {u"<a><b/></a>", u"B", MARKUP_OK, 0, 0, u"b", nullptr, nullptr},
        {u"<a><b/></a>", u"c", MARKUP_ROOT_NOT_FOUND, 0, 0, EMPTY_NODE, nullptr, nullptr},
        {u"<a></b>", u"a", MARKUP_UNMATCHED_END_TAG, 1, 8, EMPTY_NODE, nullptr, nullptr},
    };
    for (const CASE& c : cases) {
        // Names the failing row in the output; the row with a null text shows as "(null)".
        SCOPED_TRACE(Narrow(c.text));
        PARSED parsed(c.text, c.expectedRoot);
        EXPECT_EQ(parsed.error.code, c.code);
        EXPECT_EQ(parsed.error.line, c.line);
        EXPECT_EQ(parsed.error.column, c.column);
        if (c.result == EMPTY_NODE) {
            EXPECT_TRUE(parsed.node.IsEmpty());
            continue;
        }
        ASSERT_FALSE(parsed.node.IsEmpty());
        if (c.result == DOCUMENT_NODE)
            EXPECT_EQ(parsed.node.GetName(), nullptr);
        else
            EXPECT_EQ(S(parsed.node.GetName()), S(c.result));
        // A null child or attribute in the table skips the check; it does not demand that there be
        // none.
        if (c.child) {
            ASSERT_EQ(parsed.node.GetChildCount(), 1);
            MARKUP_NODE child = parsed.node.GetChild(0);
            EXPECT_EQ(S(child.GetName()), S(c.child));
            // GetChild gave out its own reference, which the destructor of PARSED does not cover.
            child.Release();
        }
        if (c.attribute) {
            ASSERT_EQ(parsed.node.GetAttributeCount(), 1);
            EXPECT_EQ(S(parsed.node.GetAttribute(0).name), S(c.attribute));
            EXPECT_EQ(parsed.node.GetAttribute(0).value, nullptr);
        }
    }
}

TEST_F(MarkupParser, AttributesKeepOrderQuotesRemovedAndValuelessOnes) {
    // Covers the ways to write a value: bare, in either kind of quotes, missing, and with blanks
    // around "=". The ">" inside quotes does not end the tag, and the bare last value stops before
    // "/>" and has its entities decoded.
    PARSED parsed(u"<a x=1 y='2' z Y=\"3 > 4\" w = &lt;&amp;&nbsp;/>");
    ASSERT_EQ(parsed.error.code, MARKUP_OK);
    MARKUP_NODE& a = parsed.node;
    ASSERT_EQ(a.GetAttributeCount(), 5);
    const char16_t* names[] = {u"x", u"y", u"z", u"Y", u"w"};
    const char16_t* values[] = {u"1", u"2", nullptr, u"3 > 4", u"<&\u00A0"};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(S(a.GetAttribute(i).name), S(names[i]));
        EXPECT_EQ(S(a.GetAttribute(i).value), S(values[i]));
    }
    EXPECT_EQ(a.GetAttribute(5).name, nullptr);
    EXPECT_EQ(a.GetAttribute(-1).value, nullptr);

    // Names compare without regard to case; a position walks the matches.
    int32_t position = 0;
    // The search starts at position and, on a match, leaves it one past the match: y at index 1
    // gives 2, then Y at index 3 gives 4. A search that finds nothing leaves it at 4.
    EXPECT_EQ(S(a.FindAttribute(u"Y", &position)), u"2");
    EXPECT_EQ(position, 2);
    EXPECT_EQ(S(a.FindAttribute(u"y", &position)), u"3 > 4");
    EXPECT_EQ(position, 4);
    EXPECT_EQ(a.FindAttribute(u"y", &position), nullptr);
    EXPECT_EQ(position, 4);
    EXPECT_EQ(a.FindAttribute(u"yy"), nullptr);
    // Matches are counted from 0, so 1 asks for the second one, Y.
    EXPECT_EQ(S(a.FindNthAttribute(u"y", 1)), u"3 > 4");
    EXPECT_EQ(a.FindNthAttribute(u"y", 2), nullptr);
    EXPECT_EQ(S(a.FindNthAttribute(u"Z", 0)), u"(null)");  // found, written without a value
}

TEST_F(MarkupParser, TextsAreTrimmedThenDecoded) {
    struct CASE {
        const char16_t* text;
        const char16_t* expected;
    };
    // An unknown entity, a reference without digits and an entity without its semicolon each cut
    // the text off at that point, yet the parse still reports MARKUP_OK. "ab &amp" keeps its blank
    // as "ab " because trimming saw the text before the cut. Entity names and the x of hexadecimal
    // references ignore case: 4a is 74, the letter J.
    const CASE cases[] = {
        {u"<a> x &lt; y </a>", u"x < y"},
        {u"<a>x &unknown; y</a>", u"x "},  // trimming comes before decoding
        {u"<a>&#65;&#x42;</a>", u"AB"},
        {u"<a>&#X4a;&#x4B;&AMP;&Quot;&apos;&gt;</a>", u"JK&\"'>"},
        {u"<a>&#65601;</a>", u"A"},  // 65601 modulo 65536
        {u"<a>ab&#;cd</a>", u"ab"},  // a reference without digits ends the text
        {u"<a>ab &amp</a>", u"ab "},  // no semicolon: not an entity
        {u"<a>it's \"so\" = true /> x</a>", u"it's \"so\" = true /> x"},
    };
    for (const CASE& c : cases) {
        PARSED parsed(c.text);
        ASSERT_EQ(parsed.error.code, MARKUP_OK) << Narrow(c.text);
        ASSERT_EQ(parsed.node.GetItemCount(), 1);
        MARKUP_ITEM item = parsed.node.GetItem(0);
        EXPECT_EQ(item.kind, MARKUP_ITEM_TEXT);
        EXPECT_EQ(S(item.text), S(c.expected));
    }
}

TEST_F(MarkupParser, ContentKeepsDocumentOrder) {
    PARSED parsed(u"<a k=v>one<b/>two<![CDATA[<c>]]> <d></d>three</a>");
    ASSERT_EQ(parsed.error.code, MARKUP_OK);
    MARKUP_NODE& a = parsed.node;
    // One attribute, three texts, two children and one raw section; the blank between "]]>" and
    // "<d>" is trimmed to nothing and makes no item.
    ASSERT_EQ(a.GetItemCount(), 7);
    const int32_t kinds[] = {MARKUP_ITEM_ATTRIBUTE, MARKUP_ITEM_TEXT,        MARKUP_ITEM_CHILD, MARKUP_ITEM_TEXT,
                             MARKUP_ITEM_RAW_SECTION, MARKUP_ITEM_CHILD, MARKUP_ITEM_TEXT};
    const char16_t* texts[] = {u"k", u"one", u"b", u"two", u"<c>", u"d", u"three"};
    for (int32_t i = 0; i < 7; ++i) {
        MARKUP_ITEM item = a.GetItem(i);
        EXPECT_EQ(item.kind, kinds[i]) << i;
        // Each kind of item carries its content in a different field, so the one to compare
        // depends on the kind.
        const char16_t* shown = item.kind == MARKUP_ITEM_ATTRIBUTE     ? item.attributeName
                                : item.kind == MARKUP_ITEM_TEXT        ? item.text
                                : item.kind == MARKUP_ITEM_RAW_SECTION ? item.rawContent
                                                                       : item.child.GetName();
        EXPECT_EQ(S(shown), S(texts[i])) << i;
        item.child.Release();
    }
    EXPECT_EQ(a.GetItem(7).kind, MARKUP_ITEM_NONE);
    EXPECT_EQ(a.GetItem(-1).kind, MARKUP_ITEM_NONE);
    // Only elements count here: b and d out of the seven items.
    EXPECT_EQ(a.GetChildCount(), 2);
}

TEST_F(MarkupParser, EndTagClosesOpenElementsUpToItsMatch) {
    // </b> closes c (code 1) and b; a then goes on with its content.
    PARSED parsed(u"<a><b><c></b>x</a>");
    EXPECT_EQ(parsed.error.code, MARKUP_NOT_CLOSED);
    // "<a><b><c></b>" fills columns 1 to 13, so 14 is just after the end tag that closed c. The
    // text and end tag that follow leave this report as it is.
    EXPECT_EQ(parsed.error.column, 14);
    ASSERT_EQ(parsed.node.GetItemCount(), 2);
    MARKUP_ITEM b = parsed.node.GetItem(0);
    EXPECT_EQ(S(b.child.GetName()), u"b");
    // c stays in the tree as a child of b although it has no end tag of its own.
    EXPECT_EQ(b.child.GetChildCount(), 1);
    b.child.Release();
    EXPECT_EQ(S(parsed.node.GetItem(1).text), u"x");
}

TEST_F(MarkupParser, CommentsMergeSurroundingTexts) {
    const char16_t text[] = u"<a>one <!-- note --> two</a>";
    {
        PARSED parsed(text);
        ASSERT_EQ(parsed.node.GetItemCount(), 1);
        // With the comment dropped, "one " and " two" are trimmed separately and then joined, so
        // no blank is left between them.
        EXPECT_EQ(S(parsed.node.GetItem(0).text), u"onetwo");
    }
    // Must come before the next parse, since the options act while the text is read. The comment
    // now becomes an item of its own and keeps the two texts apart.
    SetMarkupOptions(0, false, true, false);
    {
        PARSED parsed(text);
        ASSERT_EQ(parsed.node.GetItemCount(), 3);
        MARKUP_ITEM comment = parsed.node.GetItem(1);
        EXPECT_EQ(comment.kind, MARKUP_ITEM_RAW_SECTION);
        // Trimming applies to texts, not to raw content, so the blanks inside the comment remain.
        EXPECT_EQ(S(comment.rawContent), u" note ");
        EXPECT_EQ(S(comment.openMarker), u"<!--");
        EXPECT_EQ(S(comment.closeMarker), u"-->");
        EXPECT_EQ(S(parsed.node.GetItem(2).text), u"two");
    }
}

TEST_F(MarkupParser, TrimmingDropsBlankTextsAndCanBeTurnedOff) {
    {
        PARSED parsed(u"<a> \t\r\n </a>");
        // A text that trims down to nothing is not stored as an empty item.
        EXPECT_EQ(parsed.node.GetItemCount(), 0);
    }
    // With trimming off, the leading blank and the line break stay in the text.
    SetMarkupOptions(0, false, false, true);
    PARSED parsed(u"<a> x\n</a>");
    ASSERT_EQ(parsed.node.GetItemCount(), 1);
    EXPECT_EQ(S(parsed.node.GetItem(0).text), u" x\n");
}

TEST_F(MarkupParser, DeclarationHoldsTheFollowingElements) {
    const char16_t text[] = u"<?xml version=1.0?><r/>";
    {
        PARSED parsed(text);
        EXPECT_EQ(parsed.error.code, MARKUP_OK);
        EXPECT_EQ(S(parsed.node.GetName()), u"xml");
        EXPECT_EQ(S(parsed.node.FindAttribute(u"version")), u"1.0");
        // The "?" before ">" belongs neither to the bare value 1.0 nor to an attribute of its own.
        EXPECT_EQ(parsed.node.GetAttributeCount(), 1);
        // At the top level "?>" leaves the declaration open, so r becomes its child, and the
        // missing end is no error.
        ASSERT_EQ(parsed.node.GetChildCount(), 1);
        MARKUP_NODE r = parsed.node.GetChild(0);
        EXPECT_EQ(S(r.GetName()), u"r");
        r.Release();
    }
    {
        PARSED parsed(text, u"r");
        EXPECT_EQ(parsed.error.code, MARKUP_OK);
        EXPECT_EQ(S(parsed.node.GetName()), u"r");
    }
    {
        // A quoted value and a separate "?"; the search looks among the
        // declaration's children only, not deeper.
        PARSED parsed(u"<?xml version=\"1.0\" ?><top><r/></top>", u"TOP");
        EXPECT_EQ(parsed.error.code, MARKUP_OK);
        EXPECT_EQ(S(parsed.node.GetName()), u"top");
        PARSED deeper(u"<?xml version=\"1.0\" ?><top><r/></top>", u"r");
        EXPECT_EQ(deeper.error.code, MARKUP_ROOT_NOT_FOUND);
        EXPECT_TRUE(deeper.node.IsEmpty());
    }
    {
        // Below an element, "?>" closes the declaration.
        PARSED parsed(u"<a><?pi x ?>text</a>");
        EXPECT_EQ(parsed.error.code, MARKUP_OK);
        ASSERT_EQ(parsed.node.GetItemCount(), 2);
        MARKUP_ITEM pi = parsed.node.GetItem(0);
        EXPECT_EQ(S(pi.child.GetName()), u"pi");
        EXPECT_EQ(S(pi.child.GetAttribute(0).name), u"x");
        // The one item is the attribute x, which shows that the text after "?>" went to a and not
        // into pi.
        EXPECT_EQ(pi.child.GetItemCount(), 1);
        pi.child.Release();
        EXPECT_EQ(S(parsed.node.GetItem(1).text), u"text");
    }
}

TEST_F(MarkupParser, RawSectionsStayAsWritten) {
    {
        PARSED parsed(u"<a><![CDATA[<b>&lt;]]></a>");
        EXPECT_EQ(parsed.error.code, MARKUP_OK);
        // The "<b>" inside the section is plain content and opens no element.
        EXPECT_EQ(parsed.node.GetChildCount(), 0);
        ASSERT_EQ(parsed.node.GetItemCount(), 1);
        MARKUP_ITEM raw = parsed.node.GetItem(0);
        EXPECT_EQ(raw.kind, MARKUP_ITEM_RAW_SECTION);
        EXPECT_EQ(S(raw.rawContent), u"<b>&lt;");
        EXPECT_EQ(S(raw.openMarker), u"<![CDATA[");
        EXPECT_EQ(S(raw.closeMarker), u"]]>");
    }
    struct CASE {
        const char16_t* text;
        const char16_t* content;
        const char16_t* close;
    };
    // With a bracketed part the section runs to "]>", so the ">" that ends the inner ENTITY does
    // not close it. The "[" stays in the content, while the "]" belongs to the closing marker.
    const CASE doctypes[] = {
        {u"<!DOCTYPE r><r/>", u" r", u">"},
        {u"<!DOCTYPE r [<!ENTITY e 'v'>]><r/>", u" r [<!ENTITY e 'v'>", u"]>"},
    };
    for (const CASE& c : doctypes) {
        PARSED parsed(c.text);
        EXPECT_EQ(parsed.error.code, MARKUP_OK);
        // A raw section beside the element keeps the document as result.
        EXPECT_EQ(parsed.node.GetName(), nullptr);
        ASSERT_EQ(parsed.node.GetItemCount(), 2);
        MARKUP_ITEM raw = parsed.node.GetItem(0);
        EXPECT_EQ(S(raw.rawContent), S(c.content));
        EXPECT_EQ(S(raw.openMarker), u"<!DOCTYPE");
        EXPECT_EQ(S(raw.closeMarker), S(c.close));
        MARKUP_ITEM r = parsed.node.GetItem(1);
        EXPECT_EQ(S(r.child.GetName()), u"r");
        r.child.Release();
    }
    // The content of PRE and Script is taken raw, whatever the case of their names, so the "<" in
    // "a<b" starts no tag. An empty one still makes an item, with null content instead of an empty
    // text.
    PARSED empty(u"<a><PRE></PRE><Script>if (a<b) x();</Script></a>");
    ASSERT_EQ(empty.node.GetItemCount(), 2);
    EXPECT_EQ(empty.node.GetItem(0).rawContent, nullptr);
    EXPECT_EQ(S(empty.node.GetItem(1).rawContent), u"if (a<b) x();");
}

TEST_F(MarkupParser, DeepNestingNeedsNoDeepStack) {
    // Deep enough that code using one call per level, in the parser or when the tree is taken
    // down, would risk running out of stack.
    constexpr int32_t DEPTH = 100000;
    std::u16string text;
    for (int32_t i = 0; i < DEPTH; ++i) text += u"<a>";
    // Copied before the end tags are added, for the unclosed parse below.
    const std::u16string open = text;
    for (int32_t i = 0; i < DEPTH; ++i) text += u"</a>";

    PARSED parsed(text.c_str());
    EXPECT_EQ(parsed.error.code, MARKUP_OK);
    int32_t depth = 0;
    // The loop releases each handle it walks over, so it needs a reference besides the one that
    // parsed gives back.
    MARKUP_NODE node = parsed.node.AddRef();
    while (!node.IsEmpty()) {
        ++depth;
        // The child is fetched before its parent is released, and its reference then passes to
        // node for the next round. The innermost element yields an empty node, which ends the
        // loop.
        MARKUP_NODE child = node.GetChild(0);
        node.Release();
        node = child;
    }
    EXPECT_EQ(depth, DEPTH);

    // Left open: code 1 at the end of the text; destroyed at once.
    MARKUP_ERROR error;
    MARKUP_NODE unclosed = ParseMarkup(open.c_str(), nullptr, &error);
    EXPECT_EQ(error.code, MARKUP_NOT_CLOSED);
    // Each "<a>" takes 3 columns of the single line, so 100000 of them end at column 300000 and
    // the error lies one further.
    EXPECT_EQ(error.column, 3 * DEPTH + 1);
    unclosed.Destroy();
    EXPECT_TRUE(unclosed.IsEmpty());
}

}  // namespace

}  // namespace markup_parser_test
