/*
 * Tests the shared helpers for narrowing, splitting, sub-spans, name ordering and alignment. Small
 * adapters turn each result into a short string, so that one table can hold the cases and a
 * failure is readable. Two further tests cover what such strings do not show: the storage of the
 * span vector, whose spans point into the source text, and the signed halves of a 32-bit word.
 */
#include "services/shared/byte_span.h"
#include "services/shared/text_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The spans as "[text]" pieces; a span with a null pointer shows as "[-]".
std::string Show(const BYTE_SPAN_VECTOR& spans) {
    std::string shown;
    for (int32_t i = 0; i < spans.GetCount(); ++i) {
        const BYTE_SPAN& span = spans[i];
        // Spans carry a length and no terminator, so the string is built from both. The null
        // pointer is what marks a kept empty piece.
        shown += span.text == nullptr ? std::string("[-]") : "[" + std::string(span.text, span.length) + "]";
    }
    return shown;
}

std::string Split(const char* text, const char* separators, bool keepEmpty) {
    BYTE_SPAN_VECTOR spans;
    // The spans point into this text, so it is a named local that lives until Show has copied the
    // pieces.
    const CSTRING owned = CSTRING::ConstructCopy(text);
    SplitStringToSpans(spans, owned, separators, int32_t(std::char_traits<char>::length(separators)), keepEmpty);
    return Show(spans);
}

const char kFive[] = "abcde";
const BYTE_SPAN kFiveSpan{kFive, 5};

// "offset:length" of a sub-span of kFiveSpan.
std::string Mid(int32_t start, uint32_t count) {
    // The offset comes from the pointers, so it shows even for an empty result. A start of -2 with
    // count 5 loses the two bytes before the text and gives 0:3, a count of -1 becomes the largest
    // unsigned number and is cut to the end, and a start past the end keeps its offset with length
    // 0.
    const BYTE_SPAN part = kFiveSpan.Mid(start, count);
    return std::to_string(part.text - kFive) + ":" + std::to_string(part.length);
}

// Counted texts: the length byte stands right before the characters.
const char kAb[] = "\x02" "ab";
// The length byte is a separate literal because a, b and c are hex digits and would otherwise be
// read as part of the \x escape.
const char kAbc[] = "\x03" "abc";
// 0xC4 is 196 as an unsigned byte and sorts after "abc". Compared as a signed char it would be -60
// and sort before it.
const char kHigh[] = "\x01" "\xC4";

// Asks in both directions, so "=" means that neither is less. The text decides first and the
// number only breaks ties: ab/5 comes before abc/1. Callers pass the address after the length
// byte, and a null text counts as empty.
std::string Less(const char* a, uint32_t na, const char* b, uint32_t nb) {
    const bool ab = NamePairLess(NAME_PAIR_KEY{a, na}, NAME_PAIR_KEY{b, nb});
    const bool ba = NamePairLess(NAME_PAIR_KEY{b, nb}, NAME_PAIR_KEY{a, na});
    return ab ? "<" : (ba ? ">" : "=");
}

std::string Align(int32_t space, int32_t extent, int32_t kind) {
    // Starts at 100, not 0, so that a helper which assigns its offset and does not add it would be
    // caught. Kind 1 adds half the free space, rounded towards zero: 11 - 4 = 7 gives 3, and 4 -
    // 11 = -7 gives -3. Kind 2 adds all of it, and the other kinds tested add nothing.
    int32_t value = 100;
    AddAlignOffset(value, space, extent, kind);
    return std::to_string(value - 100);
}

std::string Narrow(const char16_t* text) {
    const CSTRING narrow = NarrowWString(WSTRING::ConstructCopy(text));
    std::string bytes;
    for (int32_t i = 0; i < narrow.GetLength(); ++i) {
        char hex[4];
        // Without the cast to unsigned char, a byte such as 0xC4 could turn negative and index
        // outside the digit string.
        const unsigned byte = static_cast<unsigned char>(narrow.GetText()[i]);
        hex[0] = "0123456789ABCDEF"[byte >> 4];
        hex[1] = "0123456789ABCDEF"[byte & 15];
        hex[2] = ' ';
        hex[3] = 0;
        bytes += hex;
    }
    return bytes;
}

TEST(SharedTextHelpers, Table) {
    struct CASE {
        const char* what;
        std::function<std::string()> actual;
        std::string expected;
    };
    // With keepEmpty set, the empty piece behind a final separator counts too, so "a,b," has three
    // pieces, yet an empty text has none.
    const CASE cases[] = {
        {"narrow U+00C4", [] { return Narrow(u"\u00C4"); }, "C4 "},
        {"narrow U+0141", [] { return Narrow(u"\u0141"); }, "41 "},
        {"narrow keeps the length", [] { return Narrow(u"a\u20ACb"); }, "61 AC 62 "},
        {"narrow empty", [] { return Narrow(u""); }, ""},

        {"split a,b, keep", [] { return Split("a,b,", ",", true); }, "[a][b][-]"},
        {"split a,b, drop", [] { return Split("a,b,", ",", false); }, "[a][b]"},
        {"split ,a, keep", [] { return Split(",a,", ",", true); }, "[-][a][-]"},
        {"split ,a, drop", [] { return Split(",a,", ",", false); }, "[a]"},
        {"split a,,b keep", [] { return Split("a,,b", ",", true); }, "[a][-][b]"},
        {"split empty keep", [] { return Split("", ",", true); }, ""},
        {"split two separators", [] { return Split("a;b c", "; ", false); }, "[a][b][c]"},
        {"split no separator", [] { return Split("abc", ",", true); }, "[abc]"},
        {"split bytes as they are", [] { return Split("aAa", "A", false); }, "[a][a]"},

        {"mid -2 5", [] { return Mid(-2, 5); }, "0:3"},
        {"mid 7 1", [] { return Mid(7, 1); }, "7:0"},
        {"mid 1 -1", [] { return Mid(1, uint32_t(-1)); }, "1:4"},
        {"mid 5 1", [] { return Mid(5, 1); }, "5:0"},
        {"mid 1 2", [] { return Mid(1, 2); }, "1:2"},
        {"mid 3 9", [] { return Mid(3, 9); }, "3:2"},
        {"mid 0 0", [] { return Mid(0, 0); }, "0:0"},

        {"ab/5 < abc/1", [] { return Less(kAb + 1, 5, kAbc + 1, 1); }, "<"},
        {"abc/1 < abc/2", [] { return Less(kAbc + 1, 1, kAbc + 1, 2); }, "<"},
        {"abc/2 = abc/2", [] { return Less(kAbc + 1, 2, kAbc + 1, 2); }, "="},
        {"bytes unsigned", [] { return Less(kAbc + 1, 0, kHigh + 1, 0); }, "<"},
        {"null is empty", [] { return Less(nullptr, 9, kAb + 1, 0); }, "<"},

        {"centre 11 in 4", [] { return Align(11, 4, 1); }, "3"},
        {"centre 4 in 11", [] { return Align(4, 11, 1); }, "-3"},
        {"end 11 4", [] { return Align(11, 4, 2); }, "7"},
        {"end 4 11", [] { return Align(4, 11, 2); }, "-7"},
        {"start", [] { return Align(11, 4, 0); }, "0"},
        {"other kind", [] { return Align(11, 4, 3); }, "0"},
        {"equal", [] { return Align(4, 4, 2); }, "0"},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.actual(), c.expected) << c.what;
}

TEST(SharedTextHelpers, SpanVectorGrowsByHalfPlusTwoAndASplitFreesItFirst) {
    BYTE_SPAN_VECTOR spans;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 20; ++i) {
        spans.Add(BYTE_SPAN{kFive, uint32_t(i)});
        if (capacities.empty() || capacities.back() != spans.GetCapacity()) capacities.push_back(spans.GetCapacity());
    }
    // A full vector grows to its capacity plus half of it plus 2: 0, 2, 5, 9, 15, 24, with the
    // half rounded down. Twenty spans therefore end at 24.
    EXPECT_EQ(capacities, (std::vector<int32_t>{2, 5, 9, 15, 24}));
    EXPECT_EQ(spans[19].length, 19u);

    const CSTRING text = CSTRING::ConstructCopy("x,y");
    // The vector still holds 20 spans here. A count of 2 shows that the split does not append, and
    // a capacity of 2 is the first growth step from nothing.
    SplitStringToSpans(spans, text, ",", 1, false);
    ASSERT_EQ(spans.GetCount(), 2);
    EXPECT_EQ(spans.GetCapacity(), 2);  // the old storage went
    EXPECT_EQ(spans[1].text, text.GetText() + 2);  // the spans point into the text
    // An empty text still drops the old spans and their storage, even with keepEmpty set.
    SplitStringToSpans(spans, CSTRING(), ",", 1, true);
    EXPECT_EQ(spans.GetCount(), 0);
    EXPECT_EQ(spans.GetCapacity(), 0);
}

TEST(SharedTextHelpers, SwapHalfWordsPutsTheHighHalfFirst) {
    int16_t pair[2] = {0, 0};
    // The high half 0x8001 is 32769, which as a signed 16-bit number is 32769 - 65536 = -32767;
    // the low half 0xFFFE is -2 in the same way.
    SwapHalfWords(pair, 0x8001FFFEu);
    EXPECT_EQ(pair[0], int16_t(-32767));
    EXPECT_EQ(pair[1], int16_t(-2));
    SwapHalfWords(pair, 0x00020003u);
    EXPECT_EQ(pair[0], 2);
    EXPECT_EQ(pair[1], 3);
}

}  // namespace
