// The message boxes' priorities by title: entries from "msgbox_priorities",
// their translated titles, later changes, and template boxes that take
// their priority from their title.
#include "config/sysconfig.h"
#include "databind/value_models.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/ilocalization.h"
#include "tests/ui/screen/counting_viewer.h"
#include "tests/ui/screen/input_test_support.h"
#include "tests/ui/screen/screen_test_support.h"
#include "tests/ui/support/language_direction.h"
#include "ui/screen/msgbox/kvui_msgbox_manager.h"
#include "ui/screen/msgbox/msgbox_priorities.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace msgbox_priorities_test {
namespace {

// Cuts each UTF-16 unit down to one char, which is exact only for ASCII. The texts compared here
// keep to that.
std::string Narrow(const WSTRING& text) {
    std::string narrow;
    for (int32_t i = 0; i < text.GetLength(); ++i) narrow += char(text.GetText()[i]);
    return narrow;
}

// Each test builds its manager in its own body, after SetUp has put the section into the
// configuration, because a manager reads its priorities when it is constructed.
class MsgboxPrioritiesTest : public screen_test::SCREEN_TEST {
protected:
    // Installing the table factory is not enough; it also has to be preferred by name, so that
    // title lookups go to the dictionary the tests edit.
    void RegisterServices() override {
        localization_.Install(*repository_, executable_);
        repository_->PreferImplementation(ILOCALIZATION::NAME(), ui_test::TABLE_LOCALIZATION_FACTORY::NAME);
    }
    void SetUp() override {
        SCREEN_TEST::SetUp();
        AddConfigText("[msgbox_priorities]\nWarning=5\nnone=0\ninfo=2\n", 60);
    }
    // The dictionary, which the test changes as a change of language would.
    std::map<std::string, std::u16string>& Dictionary() { return localization_.texts.table; }

    // Belongs to the fixture and so outlives the managers, which are locals of the test bodies.
    input_test::MANUAL_INPUT_LOOP loop{1000};

private:
    ui_test::TABLE_LOCALIZATION_FACTORY localization_;
};

// Three keys give two entries. Find answers 0 both for "none", whose key is 0, and for "other",
// which has no key, so its result alone does not tell whether an entry exists.
TEST_F(MsgboxPrioritiesTest, EntriesComeFromTheSectionWithLowerCaseNames) {
    KVUI_MSGBOX_MANAGER manager(loop);
    MSGBOX_PRIORITIES& priorities = manager.GetPriorities();
    ASSERT_EQ(priorities.GetCount(), 2) << "a key of 0 makes no entry";
    MSGBOX_PRIORITY_ENTRY* warning = priorities.FindEntry("WARNING");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->GetName(), "warning");
    const struct {
        const char* title;
        int32_t priority;
    } cases[] = {{"Warning", 5}, {"warning", 5}, {"INFO", 2}, {"none", 0}, {"other", 0}};
    for (const auto& c : cases) EXPECT_EQ(priorities.Find(c.title), c.priority) << c.title;

    // The cast is unchecked and relies on the member being an integer model. The 8 is the length
    // of "priority". A null stays null through the cast, so the assertion after it still works.
    auto* priority = static_cast<INT_MODEL*>(warning->GetMember(0, "priority", 8));
    ASSERT_NE(priority, nullptr);
    EXPECT_EQ(priority->Get(), 5);
}

TEST_F(MsgboxPrioritiesTest, TheTitleIsTheTranslationOfTheNameAtEachRead) {
    KVUI_MSGBOX_MANAGER manager(loop);
    MSGBOX_PRIORITY_ENTRY* warning = manager.GetPriorities().FindEntry("warning");
    ASSERT_NE(warning, nullptr);
    auto* title = static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(warning->GetMember(0, "title", 5));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(Narrow(title->Get()), "") << "no translation";
    // The dictionary key is the entry's lower-case name, although the section spells it "Warning".
    // The same title model is read again after each change, so it cannot be holding a copied text.
    Dictionary()["warning"] = u"Achtung";
    EXPECT_EQ(Narrow(title->Get()), "Achtung");
    Dictionary()["warning"] = u"Attention";
    EXPECT_EQ(Narrow(title->Get()), "Attention") << "follows the language";
}

TEST_F(MsgboxPrioritiesTest, SettingAPriorityUpdatesItsEntryOrAddsOne) {
    KVUI_MSGBOX_MANAGER manager(loop);
    MSGBOX_PRIORITIES& priorities = manager.GetPriorities();
    // Taken before the change, so the viewer watches the very model that Set has to update.
    // Replacing the entry instead of updating it would leave this viewer without its one
    // notification.
    INT_VALUE_MODEL& warning = priorities.FindEntry("warning")->GetPriorityModel();
    screen_test::COUNTING_VIEWER viewer(&warning);
    priorities.Set("Warning", 7);
    EXPECT_EQ(warning.Get(), 7);
    EXPECT_EQ(viewer.updates, 1);
    priorities.Set("new", 3);
    EXPECT_EQ(priorities.GetCount(), 3);
    // New entries go to the end: "warning" and "info" hold 0 and 1, so "new" lands at 2.
    EXPECT_EQ(priorities.GetAt(2).GetName(), "new");

    // A template box that asks for it takes the priority of its title.
    MESSAGEBOX_TEMPLATE& source = manager.GetTemplate();
    // The flag stays in the template after a box is made, so the second box below is looked up by
    // title too. Its unknown title gives 0, not the template's usual priority of 32767.
    source.flags = MESSAGEBOX::PRIORITY_FROM_TITLE;
    source.title = "Warning";
    const int32_t id = manager.CreateNew();
    ASSERT_NE(manager.FindById(id), nullptr);
    EXPECT_EQ(manager.FindById(id)->GetPriority(), 7);
    source.title = "unknown";
    EXPECT_EQ(manager.FindById(manager.CreateNew())->GetPriority(), 0);
    manager.Clear();
}

// The priorities go back into their section when the manager goes: every
// key there is cleared, then each entry writes its priority.
TEST_F(MsgboxPrioritiesTest, ThePrioritiesAreSavedWhenTheManagerGoes) {
    {
        // The inner block matters: saving happens in the manager's destructor, so the manager has
        // to be gone before the section is read back.
        KVUI_MSGBOX_MANAGER manager(loop);
        manager.GetPriorities().Set("Warning", 9);
        manager.GetPriorities().Set("info", 0);
        manager.GetPriorities().Set("Extra", 4);
        // A key with no entry: written after the load, so no entry lists it.
        GetSysConfig()->SetInt(WSTRING::ConstructLiteral(u"msgbox_priorities"), WSTRING::ConstructLiteral(u"late"), 6);
        ASSERT_EQ(GetSysConfig()->GetIntW(u"msgbox_priorities", u"late", -1), 6);
    }
    SYSCONFIG* config = GetSysConfig();
    ASSERT_NE(config, nullptr);
    // A default of -1 tells a missing key from a stored 0. The keys "none" and "late" have no
    // entry to write them, yet they read 0, so clearing a key sets it to 0 and does not remove it.
    const struct {
        const char16_t* key;
        int32_t value;
    } saved[] = {{u"warning", 9}, {u"info", 0}, {u"extra", 4}, {u"none", 0}, {u"late", 0}};
    for (const auto& c : saved) {
        EXPECT_EQ(config->GetIntW(u"msgbox_priorities", c.key, -1), c.value) << Narrow(WSTRING::ConstructCopy(c.key));
    }

    // Loading the saved section skips "info", "none" and "late", which are all 0 now, and leaves
    // "warning" and "extra".
    KVUI_MSGBOX_MANAGER reloaded(loop);
    EXPECT_EQ(reloaded.GetPriorities().GetCount(), 2) << "a priority of 0 makes no entry";
    EXPECT_EQ(reloaded.GetPriorities().Find("warning"), 9);
    EXPECT_EQ(reloaded.GetPriorities().Find("extra"), 4);
}

// Without the section nothing is loaded, and nothing is written back.
class MsgboxPrioritiesWithoutSectionTest : public screen_test::SCREEN_TEST {
protected:
    input_test::MANUAL_INPUT_LOOP loop{1000};
};

TEST_F(MsgboxPrioritiesWithoutSectionTest, NothingIsSaved) {
    {
        KVUI_MSGBOX_MANAGER manager(loop);
        EXPECT_EQ(manager.GetPriorities().GetCount(), 0);
        // The entry exists in this manager's memory only. The -1 read below is the default, which
        // shows that the destructor created no key.
        manager.GetPriorities().Set("Warning", 9);
    }
    SYSCONFIG* config = GetSysConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->GetIntW(u"msgbox_priorities", u"warning", -1), -1);
    KVUI_MSGBOX_MANAGER reloaded(loop);
    EXPECT_EQ(reloaded.GetPriorities().GetCount(), 0);
}

}  // namespace
}  // namespace msgbox_priorities_test
