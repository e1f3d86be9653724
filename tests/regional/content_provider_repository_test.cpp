// The content provider repository, looked up by its interface name over
// "config/content_providers.ini" of the application root: provider tails
// and codes, region mappings with their fall-backs, a missing file, and
// the split of provider strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/text_types.h"
#include "kvcore/interface/icontent_provider_repository.h"
#include "kvcore/interface/service_ref.h"
#include "regional/content_provider_repository.h"
#include "tests/regional/regional_test_support.h"

namespace content_provider_repository_test {

namespace {

class ContentProviderRepositoryTest : public regional_test::RegionalTest {
protected:
    void WriteProviders(const std::string& text) { WriteApp("config/content_providers.ini", text); }
    ICONTENT_PROVIDER_REPOSITORY* Repository() {
        if (!repository_.Get()) {
            EXPECT_TRUE(repository_.Acquire());
        }
        return repository_.Get();
    }
    void TearDown() override {
        repository_.Release();
        RegionalTest::TearDown();
    }

    SERVICE_REF<ICONTENT_PROVIDER_REPOSITORY> repository_;
};

std::string S(const CSTRING& text) { return ToStd(text); }
CSTRING C(const char* text) { return CSTRING::ConstructCopy(text); }

TEST_F(ContentProviderRepositoryTest, ProviderEntriesGiveTailsAndCodes) {
    WriteProviders(
        "[providers]\n"
        "four=\"A\",\"B\",\"C\",\"D\"\n"
        "spaced=\"A\" , \"B\"\n"
        "same_code=\"X\",\"Y\",\"C\",\"E\"\n"
        "five=\"P\",\"Q\",\"R\",\"S\",\"T\"\n"
        "one=\"lonely\"\n");
    struct Case {
        const char* what;
        const char* provider;
        const char* tail;
        const char* code;
    };
    const Case cases[] = {
        {"four fields", "four", "B\",\"C\",\"D", "C"},
        {"blanks around the comma: a tail, but one field", "spaced", "B", ""},
        {"a second provider of a code", "same_code", "Y\",\"C\",\"E", "C"},
        {"five fields", "five", "Q\",\"R\",\"S\",\"T", "R"},
        {"one field: no tail", "one", "one", ""},
        {"unknown provider", "nobody", "nobody", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(S(Repository()->GetProviderTail(C(c.provider))), c.tail);
        EXPECT_EQ(S(Repository()->GetProviderCode(C(c.provider))), c.code);
    }
    // The first provider of a code gives its value, in the order the
    // reader lists the keys ("four" before "same_code").
    EXPECT_EQ(S(Repository()->GetCodeValue(C("C"))), "D");
    EXPECT_EQ(S(Repository()->GetCodeValue(C("R"))), "S");
    EXPECT_EQ(S(Repository()->GetCodeValue(C("D"))), "");
}

TEST_F(ContentProviderRepositoryTest, AMissingFileLeavesTablesEmptyAndIsReadAtTheNextLookup) {
    EXPECT_EQ(S(Repository()->GetProviderTail(C("four"))), "four");
    EXPECT_EQ(S(Repository()->GetProviderCode(C("four"))), "");
    EXPECT_EQ(S(Repository()->GetCodeValue(C("C"))), "");
    EXPECT_EQ(S(Repository()->GetRegionMapping(C("de"), C("a"))), "");

    // A file without "providers" counts as not read either.
    WriteProviders("[regionmapping.default]\n***=star\n");
    EXPECT_EQ(S(Repository()->GetRegionMapping(C("de"), C("a"))), "");

    WriteProviders("[providers]\nfour=\"A\",\"B\",\"C\",\"D\"\n[regionmapping.default]\n***=star\n");
    EXPECT_EQ(S(Repository()->GetProviderCode(C("four"))), "C");
    EXPECT_EQ(S(Repository()->GetRegionMapping(C("de"), C("a"))), "star");

    // Once read, the file is not read again.
    WriteProviders("[providers]\nfour=\"A\",\"B\",\"Z\",\"D\"\n");
    EXPECT_EQ(S(Repository()->GetProviderCode(C("four"))), "C");
}

TEST_F(ContentProviderRepositoryTest, RegionMappingsFallBackToDefault) {
    WriteProviders(
        "[providers]\n"
        "four=\"A\",\"B\",\"C\",\"D\"\n"
        "[regionmapping.de]\n"
        "a=1\n"
        "***=never\n"
        "[regionmapping.default]\n"
        "a=0\n"
        "b=2\n"
        "***=star\n"
        "[regionmapping.x.y]\n"
        "c=3\n"
        "[RegionMapping.z]\n"
        "d=4\n"
        "[regionmappings.q]\n"
        "e=5\n"
        "[regionmapping]\n"
        "f=6\n");
    struct Case {
        const char* mapping;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"de", "a", "1"},        // the named mapping first
        {"de", "b", "2"},        // then "default"
        {"de", "zz", "star"},    // then the "***" of "default", never the named one's
        {"nope", "b", "2"},      // an unknown mapping is "default"
        {"nope", "zz", "star"},  //
        {"x", "c", "3"},         // "regionmapping.x.y" belongs to x
        {"x.y", "c", "star"},    // and no mapping is named "x.y"
        {"z", "d", "star"},      // the prefix must be exactly "regionmapping"
        {"q", "e", "star"},      //
        {"", "f", "star"},       // a section name of one part names no mapping
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(Repository()->GetRegionMapping(C(c.mapping), C(c.key))), c.value)
            << c.mapping << " / " << c.key;
    }
}

TEST_F(ContentProviderRepositoryTest, WithoutDefaultAMissingKeyGivesTheEmptyText) {
    WriteProviders("[providers]\nfour=\"A\",\"B\",\"C\",\"D\"\n[regionmapping.de]\na=1\n***=never\n");
    EXPECT_EQ(S(Repository()->GetRegionMapping(C("de"), C("a"))), "1");
    EXPECT_EQ(S(Repository()->GetRegionMapping(C("de"), C("b"))), "");
    EXPECT_EQ(S(Repository()->GetRegionMapping(C("fr"), C("a"))), "");
}

TEST_F(ContentProviderRepositoryTest, ProviderStringsSplitIntoNineFields) {
    using FIELDS = std::vector<std::u16string>;
    const FIELDS none = {u"zep", u"", u"", u"", u"", u"", u"", u"", u""};
    struct Case {
        std::u16string text;
        FIELDS fields;
    };
    const Case cases[] = {
        {u"[x]a|b|c|d|e|f|g|h|i", {u"x", u"a", u"b", u"c", u"e", u"f", u"g", u"h", u"i"}},
        {u"[x]a\\\\nb|c|d|e\\\\nf|g|h|i", {u"x", u"a", u"b", u"c", u"e", u"f", u"g", u"h", u"i"}},
        {u"[id]a||c|d|e|f|g|h|i|j|k", {u"id", u"a", u"", u"c", u"e", u"f", u"g", u"h", u"i"}},
        {u"?x]a|b|c|d|e|f|g|h|i", {u"x", u"a", u"b", u"c", u"e", u"f", u"g", u"h", u"i"}},
        {u"[x]a|b", none},
        {u"a|b|c|d|e|f|g|h|i", none},
        {u"]a|b|c|d|e|f|g|h|i", none},
        {u"", none},
    };
    for (const Case& c : cases) {
        const auto fields = Repository()->ParseProviderString(FromStd(c.text));
        FIELDS got;
        for (const WSTRING& field : fields) got.push_back(ToStd(field));
        EXPECT_EQ(got, c.fields) << std::string(c.text.begin(), c.text.end());
    }
}

}  // namespace

}  // namespace content_provider_repository_test
