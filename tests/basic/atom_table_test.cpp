/*
 * Checks the table that maps names to numeric ids and back. Ids come from separate ranges: fixed
 * ones from static lists, 0x80000 upwards for names kept by pointer, 0x80000000 upwards for names
 * the table copies, and number atoms that encode an integer directly. The first id given to a name
 * wins, whichever way the name is added again. Most tests build a table of their own, but
 * registered static lists and the global table are shared by the whole process, so the tests that
 * use them depend on when the global table is built and deleted.
 */
#include "basic/atom_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

TEST(AtomTable, ReservedIdsAndNames) {
    ATOM_TABLE table;
    EXPECT_STREQ(table.GetName(0), "");
    EXPECT_STREQ(table.GetName(0x7000), "");
    EXPECT_STREQ(table.GetName(0x80000123), "");
    EXPECT_STREQ(table.GetName(ATOM_TABLE::NumberToAtom(5)), "<number>");
    // Two spellings share id 3, and the id reads back as the shorter one.
    EXPECT_EQ(table.Intern("undefined", true), 3u);
    EXPECT_EQ(table.Intern("undef", false), 3u);
    EXPECT_STREQ(table.GetName(3), "undef");
    // Id 0 belongs to this word and is also the answer for empty, null and unknown names, so 0
    // cannot serve to tell them apart.
    EXPECT_EQ(table.Intern("NOP", true), 0u);
    EXPECT_EQ(table.Intern("", true), 0u);
    EXPECT_EQ(table.Intern(nullptr, true), 0u);
    EXPECT_EQ(table.Find("index"), 68u);
    EXPECT_STREQ(table.GetName(68), "index");
    EXPECT_STREQ(table.GetName(69), "");
    EXPECT_EQ(table.Find("no such name"), 0u);
}

// The atom is 0x60000000 + n, with n held between -0x20000000 and 0x1FFFFFFF. So -1 gives
// 0x5FFFFFFF, and INT32_MIN ends at 0x40000000 instead of wrapping into another range.
TEST(AtomTable, NumberAtomsSaturate) {
    struct Case {
        int32_t n;
        uint32_t atom;
    };
    const Case cases[] = {
        {0, 0x60000000u},          {5, 0x60000005u},           {-1, 0x5FFFFFFFu},
        {0x1FFFFFFF, 0x7FFFFFFFu}, {0x20000000, 0x7FFFFFFFu},  {INT32_MAX, 0x7FFFFFFFu},
        {-0x20000000, 0x40000000u}, {-0x20000001, 0x40000000u}, {INT32_MIN, 0x40000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ATOM_TABLE::NumberToAtom(c.n), c.atom) << c.n;
    }
    EXPECT_EQ(ATOM_TABLE::AtomToNumber(ATOM_TABLE::NumberToAtom(-77)), -77);
}

TEST(AtomTable, CopiedAndUncopiedIdsAndTheFirstIdWins) {
    ATOM_TABLE table;
    static const char kAlpha[] = "alpha";
    // With false the table keeps the caller's pointer, so the text must live as long as the table
    // does.
    EXPECT_EQ(table.Intern(kAlpha, false), 0x80000u);
    // A known name keeps its id even when it is now to be copied.
    EXPECT_EQ(table.Intern("alpha", true), 0x80000u);
    EXPECT_EQ(table.GetName(0x80000), kAlpha);   // kept by pointer

    char buffer[16];
    std::strcpy(buffer, "beta");
    EXPECT_EQ(table.Intern(buffer, true), 0x80000000u);
    EXPECT_EQ(table.Intern(buffer, false), 0x80000000u);
    std::strcpy(buffer, "gamma");   // the table kept its own copy
    EXPECT_STREQ(table.GetName(0x80000000), "beta");
    EXPECT_EQ(table.Intern(buffer, true), 0x80000001u);
    // The two ranges count separately: the copied names in between do not use up 0x80001.
    EXPECT_EQ(table.Intern("delta", false), 0x80001u);
    EXPECT_EQ(table.Find("beta"), 0x80000000u);
}

TEST(AtomTable, CountedNamesAreFoldedAndCopiedWhenNeeded) {
    ATOM_TABLE table;
    // The third argument allows an unknown name to be added; without it the lookup returns 0. The
    // fourth folds the name to upper case first.
    const uint32_t upper = table.GetId("ABC", 3, true, false);
    EXPECT_NE(upper, 0u);
    EXPECT_EQ(table.GetId("abc", 3, true, true), upper);
    EXPECT_EQ(table.GetId("abcdef", 3, false, true), upper);   // not terminated at 3
    EXPECT_EQ(table.GetId("ABCdef", 3, false, false), upper);
    EXPECT_EQ(table.GetId("abc", 3, false, false), 0u);       // lower case is another name
    // A length of zero adds nothing, even when adding is allowed.
    EXPECT_EQ(table.GetId("abc", 0, true, false), 0u);
    // A counted name that ends where its buffer ends: nothing after it is
    // read (the sanitizer build catches a read of the byte beyond).
    const std::unique_ptr<char[]> exact(new char[3]{'A', 'B', 'C'});
    EXPECT_EQ(table.GetId(exact.get(), 3, false, false), upper);
    // Only the letters change; digits and punctuation stay as they are.
    const uint32_t folded = table.GetId("x-1_z", 5, true, true);
    EXPECT_EQ(table.Find("X-1_Z"), folded);

    // 79 bytes fit the stack copy, 80 go through the heap: same result.
    for (int length : {79, 80, 300}) {
        // The text goes on past the counted length, so a lookup that ignored the length would miss
        // the interned name.
        std::string lower(static_cast<size_t>(length), 'q');
        lower += "tail";
        std::string upperName(static_cast<size_t>(length), 'Q');
        const uint32_t id = table.Intern(upperName.c_str(), true);
        EXPECT_EQ(table.GetId(lower.c_str(), length, false, true), id) << length;
        EXPECT_EQ(table.GetId(lower.c_str(), length, true, true), id) << length;
        EXPECT_EQ(table.GetId((upperName + "more").c_str(), length, false, false), id) << length;
    }
}

TEST(AtomTable, RecordingKeepsConsecutiveIdsInOneRun) {
    ATOM_TABLE table;
    uint32_t first = 0, count = 0;
    // 5010 and 5012 are not neighbours and start separate runs. Recording 5011 closes the gap, and
    // the three become one run that starts at 5010.
    table.RecordName(5010, "ten");
    table.RecordName(5012, "twelve");
    ASSERT_TRUE(table.FindRun(5012, &first, &count));
    EXPECT_EQ(first, 5012u);
    table.RecordName(5011, "eleven");
    ASSERT_TRUE(table.FindRun(5012, &first, &count));
    EXPECT_EQ(first, 5010u);
    EXPECT_EQ(count, 3u);
    table.RecordName(5011, "other");   // the first name stays
    EXPECT_STREQ(table.GetName(5011), "eleven");

    table.RecordName(5021, "b");
    table.RecordName(5020, "a");   // joins the following run at its front
    ASSERT_TRUE(table.FindRun(5021, &first, &count));
    EXPECT_EQ(first, 5020u);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(table.GetName(5020), "a");
    EXPECT_STREQ(table.GetName(5021), "b");
    EXPECT_STREQ(table.GetName(5013), "");
    // One past the end of a run belongs to no run.
    EXPECT_FALSE(table.FindRun(5013, &first, &count));

    // The base list is one run 0..68.
    ASSERT_TRUE(table.FindRun(30, &first, &count));
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(count, 69u);
}

TEST(AtomTable, StaticListsLinkNewestFirstAndGetIdsWrittenBack) {
    // An empty or null name ends a list, so the entry behind it is never linked. Lists and records
    // are static because they stay registered after the test returns.
    static STATIC_ATOM older[] = {{"test_list_a", 0x7F000}, {"test_list_shared", 0x7F001}, {"", 5}, {"after_end", 7}};
    static STATIC_ATOM newer[] = {{"test_list_shared", 0x7F010}, {"test_list_b", 0x7F011}, {nullptr, 0}};
    static STATIC_ATOM_TABLE olderRecord = {nullptr, older};
    static STATIC_ATOM_TABLE newerRecord = {nullptr, newer};
    // With no global table built, registering only queues the lists; the
    // table below links them newest first.
    DeleteGlobalAtomTable();
    RegisterStaticAtomTable(&olderRecord);
    RegisterStaticAtomTable(&newerRecord);
    // Remembered so that registering the same record twice can be shown not to relink it, which
    // could turn the chain into a loop.
    STATIC_ATOM_TABLE* const linkedNext = newerRecord.next;
    RegisterStaticAtomTable(&newerRecord);   // already linked: nothing changes
    EXPECT_EQ(newerRecord.next, linkedNext);
    EXPECT_EQ(newerRecord.next, &olderRecord);

    ATOM_TABLE table;
    // The newer list is linked first, so its id wins, and the older entry is rewritten to match.
    // The losing id 0x7F001 then names nothing.
    EXPECT_EQ(table.Find("test_list_shared"), 0x7F010u);
    EXPECT_EQ(older[1].id, 0x7F010u);   // rewritten to the id that won
    EXPECT_EQ(table.Find("test_list_a"), 0x7F000u);
    EXPECT_EQ(table.Find("test_list_b"), 0x7F011u);
    EXPECT_EQ(table.Find("after_end"), 0u);
    EXPECT_STREQ(table.GetName(0x7F001), "");
    EXPECT_EQ(table.Find("value"), 26u);   // the base list is linked too

    // The first word is already in the base list, so its 99 is replaced by 5; the second is new
    // and keeps the id it brings.
    STATIC_ATOM pairs[] = {{"true", 99}, {"linked_later", 0x7F020}, {nullptr, 0}};
    table.LinkStaticTable(pairs);
    EXPECT_EQ(pairs[0].id, 5u);
    EXPECT_EQ(table.Find("linked_later"), 0x7F020u);
}

TEST(AtomTable, InternCountedKeepsOrAssignsIds) {
    ATOM_TABLE table;
    // An id of 0 asks the table to fill one in: the existing id for a known word, or the next
    // uncopied one for a new word. A nonzero id on a new name is used as given.
    STATIC_ATOM known = {"while", 0};
    EXPECT_EQ(table.InternCounted(known, false), 11u);
    EXPECT_EQ(known.id, 11u);
    STATIC_ATOM fresh = {"counted_fresh", 0};
    EXPECT_EQ(table.InternCounted(fresh, false), 0x80000u);
    EXPECT_EQ(fresh.id, 0x80000u);
    STATIC_ATOM given = {"counted_given", 0x7F100};
    EXPECT_EQ(table.InternCounted(given, false), 0x7F100u);
    EXPECT_STREQ(table.GetName(0x7F100), "counted_given");
    STATIC_ATOM kept = {"counted_kept", 0};
    // With true the unknown name gets 0 and takes no id, so the next uncopied name still receives
    // 0x80001.
    EXPECT_EQ(table.InternCounted(kept, true), 0u);
    EXPECT_EQ(table.Intern("next_uncopied", false), 0x80001u);
}

TEST(AtomTable, ManyNamesSurviveTheIndexGrowing) {
    ATOM_TABLE table;
    std::string names[2000];
    for (int i = 0; i < 2000; ++i) {
        names[i] = "name_" + std::to_string(i);
        EXPECT_EQ(table.Intern(names[i].c_str(), true), 0x80000000u + static_cast<uint32_t>(i));
    }
    // Looked up in a second pass, after all the growing is done, so an entry lost or misplaced
    // along the way is found.
    for (int i = 0; i < 2000; ++i) {
        const uint32_t id = 0x80000000u + static_cast<uint32_t>(i);
        EXPECT_EQ(table.Find(names[i].c_str()), id);
        EXPECT_EQ(table.GetName(id), table.GetName(id));
        EXPECT_STREQ(table.GetName(id), names[i].c_str());
    }
    uint32_t first = 0, count = 0;
    // Ids handed out one after another stay in a single run however many there are.
    ASSERT_TRUE(table.FindRun(0x80000000u + 1500, &first, &count));
    EXPECT_EQ(first, 0x80000000u);
    EXPECT_EQ(count, 2000u);
}

TEST(AtomTable, ListRegisteredAfterTheGlobalTableIsBuiltIsLinkedAtOnce) {
    static STATIC_ATOM late[] = {{"late_list_word", 0x7F200}, {"while", 0x7F201}, {nullptr, 0}};
    static STATIC_ATOM_TABLE lateRecord = {nullptr, late};
    ATOM_TABLE* table = GetGlobalAtomTable();
    // Asked before registering, which shows that the word comes from the late list.
    ASSERT_EQ(table->Find("late_list_word"), 0u);
    RegisterStaticAtomTable(&lateRecord);
    EXPECT_EQ(table->Find("late_list_word"), 0x7F200u);
    EXPECT_STREQ(table->GetName(0x7F200), "late_list_word");
    // The 0x7F201 in the list is overwritten.
    EXPECT_EQ(late[1].id, 11u);   // a word the table knew keeps its id
}

TEST(AtomTable, GlobalTableIsBuiltOnFirstUseAndDeleted) {
    ATOM_TABLE* table = GetGlobalAtomTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(GetGlobalAtomTable(), table);
    EXPECT_EQ(table->Find("callback"), 66u);
    table->Intern("global_only_name", true);
    // Returns 1 when there was a table to delete and 0 when there was none.
    EXPECT_EQ(DeleteGlobalAtomTable(), 1);
    EXPECT_EQ(DeleteGlobalAtomTable(), 0);
    // This call builds a new table, which knows nothing of names interned in the deleted one; the
    // last line removes it again.
    EXPECT_EQ(GetGlobalAtomTable()->Find("global_only_name"), 0u);
    EXPECT_EQ(DeleteGlobalAtomTable(), 1);
}

}  // namespace
