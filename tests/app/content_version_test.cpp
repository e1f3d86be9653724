/*
 * Checks how a content version text such as "EU;Q2015.8;3" is split into fields, written out again
 * and compared with another version. The parse cases go from text through ParseContentVersion to
 * FormatContentVersion, so one expected string covers the fields together, and a refused text is
 * known by its logged message. The comparison cases build their versions field by field and so do
 * not depend on the parser.
 */
#include "app/engine/content_version.h"

#include <string>

#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace {

// The separator is fixed to '.', so the comparison cases say nothing about versions that differ in
// it.
CONTENT_VERSION Version(const char* name, const char* prefix, int32_t first, int32_t second, int32_t third) {
    CONTENT_VERSION version;
    version.name = CSTRING::ConstructCopy(name);
    version.prefix = CSTRING::ConstructCopy(prefix);
    version.separator = '.';
    version.first = first;
    version.second = second;
    version.third = third;
    return version;
}

TEST(ContentVersion, ParsesTheFileOrNamesWhatIsWrong) {
    struct Case {
        std::string text;
        const char* formatted;  // null: the parse fails with the message
        const char* message;
    } cases[] = {
        {"EU;Q2015.8;3", "EU;Q2015.8;3", nullptr},
        {"EU;Q2015.8;3\r\n", "EU;Q2015.8;0", nullptr},  // a trailing line end: third number 0
        {"EU;Q2015.8;  7", "EU;Q2015.8;7", nullptr},
        {";2015-08;12", ";2015-8;12", nullptr},         // empty name and prefix
        {"EU;v1.8x;1", "EU;v1.0;1", nullptr},           // second number not a whole number
        {"EU;Q2015;8", nullptr, "Invalid dbver.pinfo format, 5"},
        {"EU Q2015.8", nullptr, "Invalid dbver.pinfo format, 1"},
        {"EU;Q2015.8", nullptr, "Invalid dbver.pinfo format, 2"},
        {"EU;Q.;8", nullptr, "Invalid dbver.pinfo format, 3"},
        {"", nullptr, "Invalid dbver.pinfo format, 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test_support::LOG_CAPTURE log("mergebox");
        CONTENT_VERSION version;
        // The length goes in explicitly: the empty case is passed as zero characters and the
        // "\r\n" case with both line end characters.
        const bool parsed =
            ParseContentVersion(version, CSTRING::ConstructFromChars(c.text.data(), int32_t(c.text.size())));
        // Must be an ASSERT: on a mismatch one of the two expected texts is null, and the branches
        // below would use it.
        ASSERT_EQ(parsed, c.formatted != nullptr);
        if (parsed) {
            EXPECT_EQ(std::string(FormatContentVersion(version).GetText()), c.formatted);
        } else {
            EXPECT_EQ(log.Count("mergebox", 1, c.message), 1) << log.Dump();
        }
    }
}

TEST(ContentVersion, ParsedFieldsKeepNamePrefixAndSeparator) {
    CONTENT_VERSION version;
    ASSERT_TRUE(ParseContentVersion(version, CSTRING::ConstructLiteral("NA;Q2016_12;40")));
    EXPECT_STREQ(version.name.GetText(), "NA");
    EXPECT_STREQ(version.prefix.GetText(), "Q");
    EXPECT_EQ(version.first, 2016);
    // The separator is kept as read, not turned into '.'. Here "Q2016_12" splits into prefix "Q",
    // 2016, '_' and 12.
    EXPECT_EQ(version.separator, '_');
    EXPECT_EQ(version.second, 12);
    EXPECT_EQ(version.third, 40);
}

TEST(ContentVersion, ComparesNamePrefixFirstAndThirdNumbers) {
    // The device goes in as the first argument, and the result describes the medium as seen from
    // it: medium 2016 against device 2015 is NEWER.
    const CONTENT_VERSION device = Version("EU", "Q", 2015, 8, 3);
    // The cases fix an order of precedence. The joker wins although its prefix differs too; a
    // different name or prefix is a mismatch whatever the numbers say; then the first number
    // decides before the third, so 2014 with third number 9 is older than 2015 with 3.
    struct Case {
        const char* what;
        CONTENT_VERSION medium;
        int32_t expected;
    } cases[] = {
        {"joker", Version("ALL", "X", 1, 0, 0), CONTENT_VERSION_JOKER},
        {"other name", Version("NA", "Q", 2016, 8, 3), CONTENT_VERSION_MISMATCH},
        {"name in another case", Version("eu", "Q", 2016, 8, 3), CONTENT_VERSION_MISMATCH},
        {"joker in another case", Version("all", "Q", 2016, 8, 3), CONTENT_VERSION_MISMATCH},
        {"other prefix", Version("EU", "q", 2015, 8, 3), CONTENT_VERSION_MISMATCH},
        {"only the second number differs", Version("EU", "Q", 2015, 9, 3), CONTENT_VERSION_SAME},
        {"older first number", Version("EU", "Q", 2014, 9, 9), CONTENT_VERSION_OLDER},
        {"newer first number", Version("EU", "Q", 2016, 1, 0), CONTENT_VERSION_NEWER},
        {"older third number", Version("EU", "Q", 2015, 8, 2), CONTENT_VERSION_OLDER},
        {"newer third number", Version("EU", "Q", 2015, 8, 4), CONTENT_VERSION_NEWER},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareContentVersions(device, c.medium), c.expected) << c.what;
}

}  // namespace
