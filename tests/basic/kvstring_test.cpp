/*
 * CSTRING and WSTRING, for narrow and 16-bit text, are checked for what they hold and where they
 * hold it. A string points at a counted heap block, at constant text held in place, or at a shared
 * empty block, and the tests compare text pointers and header words to tell which. Copies share a
 * block until one of them writes; a write can stay in place when the block is unshared and has the
 * room. Later tests cover searches, comparisons, number parsing and counting from several threads.
 */
#include "basic/kvstring.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace kvstring_test {

namespace {

// The header in front of a heap string's text: {length, capacity, count}.
template <class S>
int32_t HeaderWord(const S& s, int back) {
    // The words lie just before the text: back 1 is the count, 2 the capacity, 3 the length. A
    // literal held in place has no such header, so this must not be asked of one.
    return reinterpret_cast<const int32_t*>(s.GetText())[-back];
}
template <class S>
int32_t Refs(const S& s) {
    return HeaderWord(s, 1);
}
template <class S>
int32_t Capacity(const S& s) {
    return HeaderWord(s, 2);
}
// A temporary empty string gives the address to compare with; it belongs to the static block and
// stays valid after the temporary is gone.
bool IsSharedEmpty(const CSTRING& s) { return s.GetText() == CSTRING().GetText(); }
bool IsSharedEmpty(const WSTRING& s) { return s.GetText() == WSTRING().GetText(); }
std::string Str(const CSTRING& s) { return std::string(s.GetText(), static_cast<size_t>(s.GetLength())); }
std::u16string Str(const WSTRING& s) { return std::u16string(s.GetText(), static_cast<size_t>(s.GetLength())); }
CSTRING Heap(const char* text) { return CSTRING::ConstructCopy(text); }
WSTRING Heap(const char16_t* text) { return WSTRING::ConstructCopy(text); }

// Constant text at a known even address, and its odd neighbour.
alignas(4) const char kAligned[] = "xliteral";
alignas(4) const char kAbcdef[] = "abcdef";

TEST(KvString, EmptyResultsAreTheSharedEmptyString) {
    const char nothing[] = "";
    const CSTRING narrow[] = {
        CSTRING(),
        CSTRING::ConstructCopy(nullptr),
        CSTRING::ConstructCopy(nothing),
        CSTRING::ConstructLiteral(nullptr),
        CSTRING::ConstructLiteral(""),
        CSTRING::ConstructFromChars("abc", 0),
        CSTRING::ConstructFilled('a', 0),
        CSTRING::ConstructBuffer(0),
        CSTRING::ConstructConcat("a", 0, "b", 0),
    };
    for (const CSTRING& s : narrow) {
        EXPECT_TRUE(IsSharedEmpty(s));
        EXPECT_EQ(s.GetLength(), 0);
        EXPECT_TRUE(s.IsEmpty());
    }
    EXPECT_TRUE(IsSharedEmpty(WSTRING::ConstructCopy(nullptr)));
    EXPECT_TRUE(IsSharedEmpty(WSTRING::ConstructLiteral(u"")));
    EXPECT_TRUE(IsSharedEmpty(WSTRING::ConstructEmpty()));

    // The static block: length 0, capacity 0, count 0x7FFFFFFF; copies and
    // releases never count it.
    CSTRING empty;
    EXPECT_EQ(HeaderWord(empty, 3), 0);
    EXPECT_EQ(Capacity(empty), 0);
    EXPECT_EQ(Refs(empty), 0x7FFFFFFF);
    {
        // The copy, the assignment, the release and the destructors at the end of the scope would
        // each change the count of a normal block.
        CSTRING copy(empty);
        CSTRING other;
        other = empty;
        other.Release();
    }
    EXPECT_EQ(Refs(empty), 0x7FFFFFFF);
    EXPECT_EQ(Refs(WSTRING()), 0x7FFFFFFF);
}

TEST(KvString, LiteralsAreHeldAtEvenAddressesAndCopiedAtOddOnes) {
    const char* even = kAligned;
    const char* odd = kAligned + 1;
    ASSERT_EQ(reinterpret_cast<uintptr_t>(even) & 1, 0u);

    CSTRING held = CSTRING::ConstructLiteral(even);
    EXPECT_EQ(held.GetText(), even);
    EXPECT_EQ(held.GetLength(), 8);
    CSTRING heldCopy(held);
    EXPECT_EQ(heldCopy.GetText(), even);

    CSTRING copied = CSTRING::ConstructLiteral(odd);
    EXPECT_NE(copied.GetText(), odd);
    EXPECT_EQ(Str(copied), "literal");
    EXPECT_EQ(Refs(copied), 1);
    EXPECT_EQ(Capacity(copied), 7);

    // Writing to a literal makes a private copy; the constant stays.
    held.AppendChar('!');
    EXPECT_EQ(Str(held), "xliteral!");
    EXPECT_NE(held.GetText(), even);
    EXPECT_EQ(Refs(held), 1);
    EXPECT_EQ(Capacity(held), 9);
    EXPECT_STREQ(kAligned, "xliteral");
    EXPECT_EQ(heldCopy.GetText(), even);

    CSTRING assigned;
    assigned.AssignLiteral(odd);
    EXPECT_EQ(Str(assigned), "literal");
    EXPECT_NE(assigned.GetText(), odd);

    // char16_t has an alignment of 2 on usual platforms, so wide literals lie at even addresses
    // and are held.
    static const char16_t kWide[] = u"wide";
    WSTRING wide = WSTRING::ConstructLiteral(kWide);
    EXPECT_EQ(wide.GetText(), kWide);
    EXPECT_EQ(wide.GetLength(), 4);
}

TEST(KvString, CopiesShareTheBlockUntilOneWrites) {
    CSTRING a = Heap("abc");
    CSTRING b(a);
    EXPECT_EQ(b.GetText(), a.GetText());
    EXPECT_EQ(Refs(a), 2);

    // Two strings hold the block, so b takes a copy before it writes and gives up its share, which
    // brings the count of a back to 1.
    b.MakeUpper();
    EXPECT_EQ(Str(a), "abc");
    EXPECT_EQ(Str(b), "ABC");
    EXPECT_NE(b.GetText(), a.GetText());
    EXPECT_EQ(Refs(a), 1);
    EXPECT_EQ(Refs(b), 1);

    // Nothing to change: the shared block stays shared.
    CSTRING c(b);
    c.MakeUpper();
    EXPECT_EQ(c.GetText(), b.GetText());
    EXPECT_EQ(Refs(b), 2);
    WSTRING wa = Heap(u"ABC");
    WSTRING wb(wa);
    // None of these four calls finds something to change, so none may make a copy: the text is
    // upper case, has no blanks at its ends and no x.
    wb.MakeUpper();
    wb.TrimLeft();
    wb.TrimRight();
    wb.RemoveChar(u'x');
    EXPECT_EQ(wb.GetText(), wa.GetText());
    EXPECT_EQ(Refs(wa), 2);
    EXPECT_EQ(c.ReplaceChar('x', 'y'), 0);
    EXPECT_EQ(Refs(b), 2);

    // Assignment shares, also between two strings of one block.
    CSTRING d;
    d = a;
    EXPECT_EQ(Refs(a), 2);
    d = a;
    // Source and target already have the same block here. The count has to stay 2; a release of
    // the old block before taking the new one could free text still in use.
    d.Assign(d);
    EXPECT_EQ(Refs(a), 2);
    // A move hands over the share without counting: d falls back to the empty block and the count
    // stays 2.
    CSTRING e(std::move(d));
    EXPECT_TRUE(IsSharedEmpty(d));
    EXPECT_EQ(Refs(a), 2);
    e = CSTRING();
    EXPECT_EQ(Refs(a), 1);

    // A literal target takes a heap source by sharing it.
    CSTRING literal = CSTRING::ConstructLiteral(kAligned);
    literal = a;
    EXPECT_EQ(literal.GetText(), a.GetText());
    EXPECT_EQ(Refs(a), 2);
}

TEST(KvString, CaseChangesFollowTheirTables) {
    CSTRING narrow = Heap("ab\xE9Z1");
    narrow.MakeUpper();
    EXPECT_EQ(Str(narrow), "AB\xE9Z1");  // bytes of 0x80 and above stay
    narrow.MakeLower();
    EXPECT_EQ(Str(narrow), "ab\xE9z1");

    // U+00DF has no upper case of one character and stays. U+03C2, the final sigma, goes up to
    // U+03A3, which comes down as U+03C3, so upper and then lower does not restore the text.
    WSTRING wide = Heap(u"stra\u00DFe \u0436\u03C2");
    wide.MakeUpper();
    EXPECT_EQ(Str(wide), u"STRA\u00DFE \u0416\u03A3");
    wide.MakeLower();
    EXPECT_EQ(Str(wide), u"stra\u00DFe \u0436\u03C3");
}

TEST(KvString, MidLeftRightTailClampTheirArguments) {
    const CSTRING s = Heap("abcdef");
    struct Case {
        int32_t start, count;
        const char* expected;
    };
    // A negative start becomes 0 without shortening the count: -3, 2 gives ab, not nothing. A
    // count past the end is cut, so 4, 10 gives ef. A start equal to the length, 6, gives the
    // empty string.
    const Case cases[] = {
        {-3, 2, "ab"}, {4, 10, "ef"}, {7, 1, ""}, {6, 1, ""}, {1, 3, "bcd"}, {2, -1, ""}, {2, 0, ""},
    };
    for (const Case& c : cases) {
        const CSTRING mid = s.Mid(c.start, c.count);
        EXPECT_EQ(Str(mid), c.expected) << c.start << "," << c.count;
        if (c.expected[0] == 0) {
            EXPECT_TRUE(IsSharedEmpty(mid)) << c.start << "," << c.count;
        }
    }
    // The whole text as a range is no copy but one more share of the block.
    const CSTRING whole = s.Mid(0, 6);
    EXPECT_EQ(whole.GetText(), s.GetText());
    EXPECT_EQ(Refs(s), 2);

    EXPECT_TRUE(IsSharedEmpty(s.Left(-1)));
    EXPECT_EQ(Str(s.Left(2)), "ab");
    // Right copies even when its clamped count covers the whole text, unlike Mid above and Tail
    // below, which share.
    const CSTRING right = s.Right(100);
    EXPECT_EQ(Str(right), "abcdef");
    EXPECT_NE(right.GetText(), s.GetText());
    EXPECT_EQ(Str(s.Right(2)), "ef");
    EXPECT_EQ(Str(s.Tail(4)), "ef");
    EXPECT_EQ(s.Tail(-5).GetText(), s.GetText());
    EXPECT_EQ(Str(Heap(u"abcdef").Mid(-3, 2)), u"ab");
}

TEST(KvString, ReplaceRangeCountsNegativeArgumentsFromTheEnd) {
    struct Case {
        int32_t start, count;
        const char* replacement;
        const char* expected;
    };
    // With six characters, start -2 is 4. A negative count sets the end instead: 1, -1 removes
    // from 1 up to 5 and leaves af. With 4, -5 the end, 1, lies before the start and nothing
    // happens, not even the insertion. An end before the text, as for 2, -20, takes everything
    // from the start on. Starts beyond either end are clamped, so 10 appends and -10 begins at 0.
    const Case cases[] = {
        {-2, 1, "X", "abcdXf"},  {1, -1, "", "af"},     {4, -5, "X", "abcdef"}, {2, -20, "X", "abX"},
        {0, 0, "Z", "Zabcdef"},  {6, 0, "Z", "abcdefZ"}, {10, 0, "Z", "abcdefZ"}, {-10, 2, "", "cdef"},
        {1, 2, "1234", "a1234def"},
    };
    for (const Case& c : cases) {
        const int32_t r = static_cast<int32_t>(std::strlen(c.replacement));
        // Each case runs on three kinds of storage: an unshared block, a block that source must
        // keep unchanged, and constant text that may not be written.
        CSTRING unique = Heap("abcdef");
        unique.ReplaceRange(c.start, c.count, c.replacement, r);
        EXPECT_EQ(Str(unique), c.expected) << c.start << "," << c.count;

        CSTRING source = Heap("abcdef");
        CSTRING shared(source);
        shared.ReplaceRange(c.start, c.count, c.replacement, r);
        EXPECT_EQ(Str(shared), c.expected) << c.start << "," << c.count;
        EXPECT_EQ(Str(source), "abcdef");

        CSTRING literal = CSTRING::ConstructLiteral(kAbcdef);
        ASSERT_EQ(literal.GetText(), kAbcdef);
        literal.ReplaceRange(c.start, c.count, c.replacement, r);
        EXPECT_EQ(Str(literal), c.expected) << c.start << "," << c.count;
    }

    CSTRING literalAll = CSTRING::ConstructLiteral(kAbcdef);
    literalAll.ReplaceRange(0, 6, "", 0);
    EXPECT_TRUE(IsSharedEmpty(literalAll));

    // In place when the block is unique and large enough.
    CSTRING roomy;
    roomy.ClearAndReserve(32);
    roomy.AppendCStr("abcdef");
    const char* before = roomy.GetText();
    // The text grows from 6 to 8 characters, within the 32 reserved, so cdef is moved up and no
    // new block is needed.
    roomy.ReplaceRange(1, 1, "XYZ", 3);
    EXPECT_EQ(Str(roomy), "aXYZcdef");
    EXPECT_EQ(roomy.GetText(), before);

    // The replacement may come from the string itself.
    WSTRING self = Heap(u"ab");
    self.Prepend(self);
    EXPECT_EQ(Str(self), u"abab");
    // The source XYZ lies in the part that the insertion moves up by three, so its characters have
    // to be taken before the move or found again after it.
    roomy.ReplaceRange(0, 0, roomy.GetText() + 1, 3);
    EXPECT_EQ(Str(roomy), "XYZaXYZcdef");
}

TEST(KvString, ReplaceAllReplacesNonOverlappingMatches) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        int32_t start;
        int32_t replaced;
        const char* expected;
    };
    // The search goes on behind each match: in aaa the match at 0 leaves a single a, which gives
    // ba. With start 1, the a at 0 of abab is passed over. An empty pattern matches nothing.
    const Case cases[] = {
        {"aaaa", "aa", "b", 0, 2, "bb"},
        {"aaa", "aa", "b", 0, 1, "ba"},
        {"abcabc", "b", "XYZ", 0, 2, "aXYZcaXYZc"},
        {"abab", "a", "x", 1, 1, "abxb"},
        {"abc", "", "x", 0, 0, "abc"},
        {"abc", "z", "x", 0, 0, "abc"},
        {"abc", "a", "x", 7, 0, "abc"},
        {"aaa", "a", "", 0, 3, ""},
    };
    for (const Case& c : cases) {
        CSTRING s = Heap(c.text);
        // A second holder makes the block shared: a replacement must leave its text alone, and
        // without a match s must still point to the same block.
        CSTRING keep(s);
        EXPECT_EQ(s.ReplaceAll(c.pattern, static_cast<int32_t>(std::strlen(c.pattern)), c.replacement,
                               static_cast<int32_t>(std::strlen(c.replacement)), c.start),
                  c.replaced)
            << c.text << " " << c.pattern;
        EXPECT_EQ(Str(s), c.expected) << c.text << " " << c.pattern;
        EXPECT_EQ(Str(keep), c.text);
        if (c.replaced == 0) {
            EXPECT_EQ(s.GetText(), keep.GetText());
        }
        if (c.expected[0] == 0) {
            EXPECT_TRUE(IsSharedEmpty(s));
        }
    }
    // Many matches grow the match list several times.
    WSTRING many = WSTRING::ConstructFilled(u'a', 1000);
    EXPECT_EQ(many.ReplaceAll(u"a", 1, u"bc", 2), 1000);
    EXPECT_EQ(many.GetLength(), 2000);
    EXPECT_EQ(many.FindChar(u'a'), -1);
}

TEST(KvString, PopTokenDropsOneSeparatorPerCall) {
    CSTRING s = Heap("a,,b");
    EXPECT_EQ(Str(s.PopToken(",")), "a");
    EXPECT_EQ(Str(s), ",b");
    // The text now begins with the separator, so the token is empty and only that one comma goes.
    const CSTRING empty = s.PopToken(",");
    EXPECT_EQ(Str(empty), "");
    EXPECT_TRUE(IsSharedEmpty(empty));
    EXPECT_EQ(Str(s.PopToken(",")), "b");
    EXPECT_TRUE(IsSharedEmpty(s));
    EXPECT_TRUE(IsSharedEmpty(s.PopToken(",")));

    // A literal is turned into a block first; the constant text stays.
    static const char16_t kText[] = u"x; y";
    WSTRING w = WSTRING::ConstructLiteral(kText);
    // The argument is a set of characters, not one separator. The first call drops the semicolon,
    // the second finds the blank at once and gives an empty token.
    EXPECT_EQ(Str(w.PopToken(u" ;")), u"x");
    EXPECT_EQ(Str(w.PopToken(u" ;")), u"");
    EXPECT_EQ(Str(w.PopToken(u" ;")), u"y");
    EXPECT_EQ(std::u16string(kText), u"x; y");

    // Without a separator the whole (shared) block moves into the token.
    CSTRING source = Heap("whole");
    CSTRING popped(source);
    // popped hands its share to the token and is left without one, so the count stays 2, for
    // source and token.
    const CSTRING token = popped.PopToken(",");
    EXPECT_EQ(token.GetText(), source.GetText());
    EXPECT_EQ(Refs(source), 2);
}

TEST(KvString, AppendUsesSpareRoomAndOtherwiseExactBlocks) {
    CSTRING s;
    s.ClearAndReserve(32);
    EXPECT_EQ(Capacity(s), 32);
    const char* block = s.GetText();
    s.AppendCStr("abc");
    s.AppendChar('d');
    s.AppendChars("efgh", 2);
    EXPECT_EQ(Str(s), "abcdef");
    EXPECT_EQ(s.GetText(), block);
    // The source is the block being written: 6 + 6 = 12 characters fit into 32, so it is not
    // replaced while being read.
    s.AppendChars(s.GetText(), s.GetLength());  // its own text
    EXPECT_EQ(Str(s), "abcdefabcdef");
    EXPECT_EQ(s.GetText(), block);
    const CSTRING filler = CSTRING::ConstructFilled('x', 30);
    // 12 + 30 = 42 exceeds 32, and the new block gets just 42, with no spare room.
    s.AppendChars(filler.GetText(), filler.GetLength());
    EXPECT_NE(s.GetText(), block);
    EXPECT_EQ(s.GetLength(), 42);
    EXPECT_EQ(Capacity(s), 42);
    s.AppendCStr(nullptr);
    s.AppendCStr("");
    EXPECT_EQ(s.GetLength(), 42);

    // Appending to a shared block leaves the other copy alone.
    WSTRING a = Heap(u"ab");
    WSTRING b(a);
    b.Append(u"cd", 2);
    EXPECT_EQ(Str(a), u"ab");
    EXPECT_EQ(Str(b), u"abcd");
    EXPECT_EQ(Refs(a), 1);
    WSTRING empty;
    empty.AppendCStr(u"x");
    EXPECT_EQ(Str(empty), u"x");
    EXPECT_TRUE(IsSharedEmpty(WSTRING()));
}

TEST(KvString, AssignmentKeepsOrReplacesTheBlock) {
    CSTRING s = Heap("abcdef");
    const char* block = s.GetText();
    s.AssignCStr("xy");  // shorter text into a unique block: kept
    EXPECT_EQ(Str(s), "xy");
    EXPECT_EQ(s.GetText(), block);
    EXPECT_EQ(Capacity(s), 6);
    // Source and target overlap: the y at index 1 moves to index 0 of the same block.
    s.AssignChars(s.GetText() + 1, 1);
    EXPECT_EQ(Str(s), "y");
    s.AssignCStr("longer text");
    EXPECT_NE(s.GetText(), block);
    EXPECT_EQ(Capacity(s), 11);

    CSTRING other(s);
    other.AssignCStr("z");  // shared: a new block
    EXPECT_EQ(Str(s), "longer text");
    EXPECT_EQ(Str(other), "z");
    other.AssignCStr(nullptr);
    EXPECT_EQ(other.GetLength(), 0);

    CSTRING fromView;
    fromView.AssignFromRef(CSTRING_REF("abc", 2));
    EXPECT_EQ(Str(fromView), "ab");
    fromView.AssignFromRef(CSTRING_REF("", 0));
    EXPECT_TRUE(IsSharedEmpty(fromView));

    WSTRING w = Heap(u"abc");
    w.Set(WSTRING::ConstructLiteral(u"lit")).AppendCStr(u"!");
    EXPECT_EQ(Str(w), u"lit!");
    w.Clear();
    EXPECT_TRUE(IsSharedEmpty(w));
}

TEST(KvString, BufferAccessFollowsTheCapacity) {
    CSTRING s;
    char* scratch = s.GetBuffer(0);
    // GetBuffer(0) gives a readable terminator even for the empty string, which takes no block for
    // it.
    EXPECT_EQ(scratch[0], 0);
    EXPECT_TRUE(IsSharedEmpty(s));
    s.ReleaseBuffer(-1);
    EXPECT_TRUE(IsSharedEmpty(s));

    char* buffer = s.GetBuffer(10);
    EXPECT_EQ(Capacity(s), 10);
    // Four bytes include the terminator, from which ReleaseBuffer(-1) measures the length 3.
    std::memcpy(buffer, "abc", 4);
    s.ReleaseBuffer(-1);
    EXPECT_EQ(s.GetLength(), 3);
    // 20 is cut to the capacity of 10. The terminator then goes to index 10, so a block has room
    // for one character more than its capacity.
    s.ReleaseBuffer(20);
    EXPECT_EQ(s.GetLength(), 10);
    EXPECT_EQ(s.GetText()[10], 0);

    // A full buffer without a 0 is measured up to the capacity.
    CSTRING full;
    std::memset(full.GetBuffer(4), 'q', 4);
    full.ReleaseBuffer(-1);
    EXPECT_EQ(Str(full), "qqqq");

    // A shared string gets a private buffer.
    CSTRING a = Heap("abc");
    CSTRING b(a);
    // b has three characters, so asking for room for 2 does not shorten it: the copy keeps abc and
    // only its first character changes.
    char* own = b.GetBuffer(2);
    own[0] = 'X';
    b.ReleaseBuffer(-1);
    EXPECT_EQ(Str(a), "abc");
    EXPECT_EQ(Str(b), "Xbc");

    // A literal becomes a block of max(length, m).
    WSTRING lit = WSTRING::ConstructLiteral(u"ab");
    lit.GetBuffer(5);
    EXPECT_EQ(Capacity(lit), 5);
    EXPECT_EQ(Str(lit), u"ab");

    WSTRING prepared = Heap(u"abcdef");
    const char16_t* block = prepared.GetText();
    // Unlike GetBuffer, this sets the length to 3 at once, with no ReleaseBuffer after it; the old
    // characters b and c remain.
    prepared.PrepareBuffer(3)[0] = u'Z';
    EXPECT_EQ(prepared.GetText(), block);
    EXPECT_EQ(Str(prepared), u"Zbc");
    prepared.Compact();
    EXPECT_EQ(Capacity(prepared), 3);
}

TEST(KvString, ReserveAndClearKeepUniqueBlocks) {
    WSTRING s = Heap(u"abc");
    // The extra room counts from the length: 3 + 5 = 8.
    s.ReserveExtra(5);
    EXPECT_EQ(Capacity(s), 8);
    const char16_t* block = s.GetText();
    s.ReserveExtra(5);  // room already there
    EXPECT_EQ(s.GetText(), block);
    s.ClearAndReserve(8);
    EXPECT_EQ(s.GetText(), block);
    EXPECT_EQ(s.GetLength(), 0);
    s.ClearAndReserve(0);
    EXPECT_TRUE(IsSharedEmpty(s));

    WSTRING copy = Heap(u"xyz");
    WSTRING clone = WSTRING::CloneText(copy);
    EXPECT_NE(clone.GetText(), copy.GetText());
    EXPECT_EQ(Refs(copy), 1);
    WSTRING shared(copy);
    shared.Detach();
    EXPECT_NE(shared.GetText(), copy.GetText());
    EXPECT_EQ(Refs(copy), 1);
    shared.SetAt(1, u'Q');
    shared.SetAt(3, u'!');  // outside: ignored
    EXPECT_EQ(Str(shared), u"xQz");
}

TEST(KvString, TrimRemovesTheBlankSet) {
    struct Case {
        const char* text;
        const char* left;
        const char* right;
    };
    // The vertical tab is not in the set, so the last case loses nothing.
    const Case cases[] = {
        {" \t\r\nab c\n ", "ab c\n ", " \t\r\nab c"},
        {"abc", "abc", "abc"},
        {"   ", "", ""},
        {"\vx", "\vx", "\vx"},
    };
    for (const Case& c : cases) {
        CSTRING left = Heap(c.text);
        left.TrimLeft();
        EXPECT_EQ(Str(left), c.left);
        CSTRING right = CSTRING::ConstructLiteral(c.text);
        right.TrimRight();
        EXPECT_EQ(Str(right), c.right);
    }
    CSTRING literal = CSTRING::ConstructLiteral(kAligned);
    literal.TrimLeft();
    literal.TrimRight();
    EXPECT_EQ(literal.GetText(), kAligned);
    WSTRING wide = Heap(u" x ");
    wide.TrimLeft();
    wide.TrimRight();
    EXPECT_EQ(Str(wide), u"x");
}

TEST(KvString, SearchesRespectTheStart) {
    const CSTRING s = Heap("abcabc");
    EXPECT_EQ(s.FindChar('b'), 1);
    EXPECT_EQ(s.FindChar('b', 2), 4);
    EXPECT_EQ(s.FindChar('b', 7), -1);
    EXPECT_EQ(s.FindChar('b', -1), -1);
    EXPECT_EQ(s.FindChar(0), -1);
    EXPECT_EQ(s.ReverseFindChar('a'), 3);
    EXPECT_EQ(s.ReverseFindChar('z'), -1);
    EXPECT_EQ(s.Find("ca"), 2);
    EXPECT_EQ(s.Find("bc", 2), 4);
    EXPECT_EQ(s.Find("", 2), 2);
    EXPECT_EQ(s.Find("x"), -1);
    EXPECT_EQ(s.FindFirstOf("cx", 0), 2);
    EXPECT_EQ(s.FindFirstOf("cx", 3), 5);
    EXPECT_EQ(s.FindFirstOf("", 0), -1);

    const WSTRING w = Heap(u"xxabcx");
    EXPECT_EQ(w.FindNoCase(u"ABC"), 2);
    EXPECT_EQ(w.FindNoCase(u"ABC", 3), -1);
    // An empty pattern is found at the end here, 6 being the length, while Find returns its start.
    EXPECT_EQ(w.FindNoCase(u""), 6);
    EXPECT_EQ(w.Find(u"", 2), 2);
    EXPECT_EQ(Heap(u"\u0436\u00E9").FindNoCase(u"\u0416\u00C9"), 0);

    const WSTRING path = Heap(u"a\\b/c");
    struct Case {
        int32_t start, expected;
    };
    // start is the last index looked at, itself included: 1 finds the backslash at 1, 0 finds
    // nothing. -1 means from the end, -2 finds nothing, and 100 is cut to the end.
    const Case cases[] = {{-1, 3}, {2, 1}, {-2, -1}, {100, 3}, {0, -1}, {1, 1}};
    for (const Case& c : cases) EXPECT_EQ(path.FindLastOf(u"\\/", c.start), c.expected) << c.start;
    EXPECT_EQ(path.FindLastOf(u"", -1), -1);
    EXPECT_EQ(WSTRING().FindLastOf(u"/", -1), -1);
}

TEST(KvString, ComparisonsAndPrefixes) {
    const CSTRING s = Heap("Hello");
    EXPECT_EQ(s.Compare("Hello"), 0);
    EXPECT_LT(s.Compare("Hellp"), 0);
    EXPECT_EQ(s.CompareNoCase("hELLO"), 0);
    EXPECT_GT(s.CompareNoCase("HELL"), 0);
    EXPECT_TRUE(s.StartsWith(CSTRING_REF("Hel")));
    EXPECT_FALSE(s.StartsWith(CSTRING_REF("Hello!")));
    EXPECT_TRUE(s.StartsWithCStr(""));
    EXPECT_FALSE(s.StartsWithCStr("Help"));
    EXPECT_TRUE(s.StartsWithNoCase("hEL", 3));
    EXPECT_FALSE(s.StartsWithNoCase("hello world", 11));
    EXPECT_TRUE(s.EndsWithCStr("llo"));
    EXPECT_FALSE(s.EndsWithCStr("xHello"));

    const WSTRING w = Heap(u"Hello");
    EXPECT_EQ(w.Compare(u"Hello"), 0);
    EXPECT_EQ(w.Compare(u"Hellp"), -1);
    EXPECT_EQ(w.Compare(u"Hell"), 1);
    EXPECT_EQ(Heap(u"\uFFFF").Compare(u"a"), 1);  // unsigned units
    EXPECT_EQ(w.CompareNoCase(u"hello"), 0);
    EXPECT_TRUE(w.StartsWithNoCase(u"HE", 2));
    EXPECT_TRUE(w.EndsWith(WSTRING_REF(u"lo")));
    EXPECT_TRUE(w.EndsWithCStr(u""));
    EXPECT_TRUE(w.Equals(WSTRING::ConstructLiteral(u"Hello")));
    EXPECT_TRUE(w.NotEquals(Heap(u"Hell")));
    EXPECT_TRUE(Heap(u"Hell").Less(w));
    EXPECT_FALSE(w.Less(w));
    EXPECT_TRUE(WStringLess()(Heap(u"a"), Heap(u"\u00E9")));
    EXPECT_TRUE(CStringLess()(Heap("a"), Heap("b")));
}

TEST(KvString, ViewsAndBlankSets) {
    const CSTRING_REF abc("abc");
    EXPECT_EQ(abc.length, 3);
    EXPECT_EQ(abc.Left(-3).length, 0);
    EXPECT_EQ(abc.Left(2).length, 2);
    EXPECT_EQ(abc.Left(10).length, 3);
    EXPECT_EQ(abc.FindChar('b', 2), -1);
    EXPECT_EQ(abc.FindChar('b', 0), 1);
    EXPECT_EQ(abc.FindChar('b', -1), -1);
    EXPECT_EQ(CSTRING_REF("a\xE9").FindChar('\xE9', 0), 1);
    EXPECT_FALSE(ByteSpanStartsWith(CSTRING_REF("ab"), "abc"));
    EXPECT_TRUE(ByteSpanStartsWith(CSTRING_REF("abc"), "ab"));
    EXPECT_TRUE(ByteSpanStartsWith(CSTRING_REF("abc"), ""));
    const CSTRING s = Heap("xyz");
    const CSTRING_REF view(s);
    // A view points at the string's own text without a copy, so it is good only as long as that
    // text stays where it is.
    EXPECT_EQ(view.text, s.GetText());
    EXPECT_EQ(view.length, 3);
    EXPECT_EQ(WSTRING_REF::Construct(u"four").length, 4);
    EXPECT_EQ(BLANK_CHARS.length, 4);
    EXPECT_EQ(std::string(BLANK_CHARS.text), " \t\r\n");
    EXPECT_EQ(std::u16string(BLANK_WCHARS.text), u" \t\r\n");
}

TEST(KvString, CountedWideTextEqualsZeroTerminated) {
    struct CASE {
        WSTRING_REF counted;
        const char16_t* text;
        bool equal;
    };
    // Null counts as empty text: it equals a view of length 0 but not one of length 1.
    const CASE cases[] = {
        {WSTRING_REF(u"abc", 3), u"abcd", false},  // text longer
        {WSTRING_REF(u"abcd", 4), u"abc", false},  // counted longer
        {WSTRING_REF(u"ABC", 3), u"abc", false},   // case matters
        {WSTRING_REF(u"", 0), u"", true},
        {WSTRING_REF(u"", 0), nullptr, true},
        {WSTRING_REF(u"ab", 1), u"a", true},       // only the counted characters
        {WSTRING_REF(u"Y", 1), u"Y", true},
        {WSTRING_REF(u"\u00e9", 1), u"\u00e9", true},
        {WSTRING_REF(u"x", 1), nullptr, false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        EXPECT_EQ(WSTRING_REF::EqualsCStr(cases[i].counted, cases[i].text), cases[i].equal) << "case " << i;
    }
}

TEST(KvString, NumbersNeedTheWholeText) {
    // 97 * 31 + 98 = 3105: each character is added to 31 times the hash so far.
    EXPECT_EQ(Heap(u"ab").Hash(), 3105u);
    EXPECT_EQ(WSTRING().Hash(), 0u);

    struct Case {
        const char* text;
        int base;
        bool ok;
        int32_t value;
    };
    // Numbers out of range count as valid and are cut to the nearest limit. A leading blank is
    // allowed; text after the digits is not. Base 0 lets the prefix decide, so 0x1A is 26.
    const Case cases[] = {
        {"42", 10, true, 42},
        {"-7", 10, true, -7},
        {" 5", 10, true, 5},
        {"12x", 10, false, 0},
        {"", 10, false, 0},
        {"4 2", 10, false, 0},
        {"99999999999", 10, true, INT32_MAX},
        {"-99999999999", 10, true, INT32_MIN},
        {"0x1A", 0, true, 26},
        {"ff", 16, true, 255},
    };
    for (const Case& c : cases) {
        int32_t out = 12345;
        EXPECT_EQ(Heap(c.text).ToInt(&out, c.base), c.ok) << c.text;
        // A failed ToInt must leave the output alone; a value other than 12345 would show a write.
        EXPECT_EQ(out, c.ok ? c.value : 12345) << c.text;
        // ParseDecimal has no failure result: 12x, 0x1A and ff give 0, as a real zero would.
        EXPECT_EQ(Heap(c.text).ParseDecimal(), c.base == 10 ? c.value : 0) << c.text;

        std::u16string wide(c.text, c.text + std::strlen(c.text));
        int32_t wideOut = 12345;
        EXPECT_EQ(Heap(wide.c_str()).ToInt(&wideOut, c.base), c.ok) << c.text;
        EXPECT_EQ(wideOut, c.ok ? c.value : 12345) << c.text;
        EXPECT_EQ(Heap(wide.c_str()).ParseDecimal(), c.base == 10 ? c.value : 0) << c.text;
    }
    EXPECT_TRUE(Heap("1").ToInt(nullptr));

    int64_t big = 0;
    EXPECT_TRUE(Heap("-12345678901").ToInt64(&big));
    EXPECT_EQ(big, -12345678901LL);
    EXPECT_FALSE(Heap("1y").ToInt64(&big));
    EXPECT_EQ(big, -12345678901LL);

    double d = 0;
    EXPECT_TRUE(Heap(u"1.5").ToDouble(&d));
    EXPECT_DOUBLE_EQ(d, 1.5);
    EXPECT_FALSE(Heap(u"1.5x").ToDouble(&d));
    EXPECT_FALSE(WSTRING().ToDouble(&d));
    EXPECT_DOUBLE_EQ(d, 1.5);

    struct Decimal {
        const char16_t* text;
        bool expected;
    };
    // Letters don't make the result false, nor does empty text. The false cases have a minus
    // behind the first position or a second point.
    const Decimal decimals[] = {{u"-12.5", true}, {u"--1", false}, {u"1-", false}, {u"1.2.3", false},
                                {u"", true},      {u"abc", true},  {u"12a", true}, {u"5-", false}};
    for (const Decimal& c : decimals) {
        EXPECT_EQ(Heap(c.text).IsDecimalNumber(), c.expected) << std::string(c.text, c.text + 5);
    }
}

TEST(KvString, FreeConcatenationsMakeExactBlocks) {
    const CSTRING ab = ConcatCStrings(Heap("a"), CSTRING::ConstructLiteral("b"));
    EXPECT_EQ(Str(ab), "ab");
    EXPECT_EQ(Capacity(ab), 2);
    EXPECT_EQ(Str(ConcatCStringText(ab, "c")), "abc");
    EXPECT_EQ(Str(ConcatWStrings(Heap(u"x"), Heap(u"y"))), u"xy");
    EXPECT_EQ(Str(ConcatWStringText(Heap(u"x"), u"z")), u"xz");
    EXPECT_EQ(Str(ConcatTextWString(u"w", Heap(u"x"))), u"wx");
    EXPECT_TRUE(IsSharedEmpty(ConcatWStrings(WSTRING(), WSTRING())));
    EXPECT_EQ(Str(CSTRING::ConstructFilled('z', 3)), "zzz");
    EXPECT_EQ(Str(WSTRING::ConstructFromChars(u"abc", 2)), u"ab");
}

// Copies and releases of one block on several threads: the count never
// loses an update and the block is freed exactly once (the sanitizers
// report a double free or a leak).
TEST(KvString, CopiesAndReleasesOnSeveralThreadsFreeOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    CSTRING shared = Heap("shared text");
    std::vector<std::thread> threads;
    std::vector<CSTRING> holders(kThreads, shared);
    EXPECT_EQ(Refs(shared), kThreads + 1);
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run. Each thread
        // touches only its own element of holders, so the vector needs no lock.
        threads.emplace_back([&holders, t] {
            // The move takes over the share without counting, so this thread starts with just one.
            CSTRING mine(std::move(holders[t]));
            for (int i = 0; i < kRounds; ++i) {
                CSTRING copy(mine);
                CSTRING other;
                other = copy;
            }
            // last keeps the block after mine is released and gives it up at the end of the thread
            // function.
            CSTRING last(mine);
            mine.Release();
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(Refs(shared), 1);

    // The last releases happen on the threads.
    std::vector<WSTRING> wide(kThreads, Heap(u"wide shared"));
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&wide, t] {
            for (int i = 0; i < kRounds; ++i) WSTRING copy(wide[t]);
            // The vector was filled from a temporary, so its eight elements are the only lasting
            // holders and whichever thread releases last frees the block.
            wide[t].Release();
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const WSTRING& w : wide) EXPECT_TRUE(IsSharedEmpty(w));
}

}  // namespace

// A comparison that stopped at the first zero would accept the four-character view for ab, and the
// one ending in b for the text ending in c. The length and the characters after the zero have to
// count too, for narrow and wide text.
TEST(StringStartsWith, AViewHoldingAZeroIsComparedWhole) {
    const CSTRING literal = CSTRING::ConstructLiteral("ab");
    EXPECT_FALSE(literal.StartsWith(CSTRING_REF("ab\0z", 4)));
    const CSTRING heap = CSTRING::ConstructFromChars("a\0c", 3);
    EXPECT_FALSE(heap.StartsWith(CSTRING_REF("a\0b", 3)));
    EXPECT_TRUE(heap.StartsWith(CSTRING_REF("a\0c", 3)));
    const WSTRING wide = WSTRING::ConstructFromChars(u"a\0c", 3);
    EXPECT_FALSE(wide.StartsWith(WSTRING_REF(u"a\0b", 3)));
    EXPECT_TRUE(wide.StartsWith(WSTRING_REF(u"a", 1)));
}

}  // namespace kvstring_test
