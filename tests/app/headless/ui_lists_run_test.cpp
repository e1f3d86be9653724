// The UI's lists reached by the program: a skin whose UI file declares
// user lists, or shows the content list, is run headless and its screenshot
// read. Each row is a TEXT element bound to a list's row by index; beside
// them the file draws the expected texts as literals, so a row shows the
// right text exactly when its pixels equal those of its literal.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/headless/sample_device.h"
#include "tests/app/headless/ui_device.h"
#include "tests/support/stored_zip.h"
#include "tests/support/test_support.h"

namespace ui_lists_run_test {
namespace {

using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;
using testing_support::ReadFile;

std::string Fixture(const std::string& name) { return ReadFile(testing_support::FixturePath("ui/" + name)); }

// The cell shows the literal of column 2 in row `literal` and none of the
// other literals listed; the literals differ from each other and have ink.
void ExpectCellShows(const SCREENSHOT& shot, uint32_t column, uint32_t row, uint32_t literal,
                     const std::vector<uint32_t>& literals) {
    SCOPED_TRACE("column " + std::to_string(column) + " row " + std::to_string(row));
    for (uint32_t other : literals) {
        EXPECT_GT(shot.Ink(2, other), 20) << "the literal of row " << other << " is drawn";
        EXPECT_EQ(shot.Cell(column, row) == shot.Cell(2, other), other == literal) << "against the literal of row "
                                                                                   << other;
    }
}

// Column `column` shows in its rows the literals of the rows given, in
// order.
void ExpectColumnShows(const SCREENSHOT& shot, uint32_t column, const std::vector<uint32_t>& literals) {
    for (uint32_t row = 0; row < literals.size(); ++row) ExpectCellShows(shot, column, row, literals[row], literals);
}

// Rows of the fixture's literals: pear 0, apple 1, fig 2, kiwi 3.
constexpr uint32_t PEAR = 0, APPLE = 1, FIG = 2, KIWI = 3;

// The UI file's `userlist` makes its list when the program loads the file:
// its default view shows the rows of its `row` tags in document order,
// followed by the row the first state adds ("kiwi;0").
TEST(UiListsRunTest, AUserlistOfTheSkinsUiFileShowsItsRowsInTheirOrder) {
    UI_DEVICE device(Fixture("userlists/mergebox.ui"));
    const SCREENSHOT shot = device.Run("userlists");
    ASSERT_TRUE(shot.Whole());
    ExpectColumnShows(shot, 0, {PEAR, APPLE, FIG, KIWI});
}

// The list's `view`s with "sort_by" show the rows sorted by rank, the row
// the first state added (rank 0) first, and with "descending" last.
TEST(UiListsRunTest, ASortedUserlistViewShowsTheRowsSortedByItsColumn) {
    UI_DEVICE device(Fixture("userlists/mergebox.ui"));
    const SCREENSHOT shot = device.Run("sorted");
    ASSERT_TRUE(shot.Whole());
    ExpectColumnShows(shot, 1, {KIWI, APPLE, FIG, PEAR});
    ExpectColumnShows(shot, 3, {PEAR, FIG, APPLE, KIWI});
}

// The first state adds "run <rows so far>" to a list that loads its rows
// file at creation, then saves it: the rows file in the saved state holds
// one row after the first run and two after the second, which loaded it.
TEST(UiListsRunTest, AUserlistTheUiSavesIsLoadedByTheNextRun) {
    UI_DEVICE device(Fixture("userlist_saved/mergebox.ui"));
    const std::string rowsFile = device.Device().State() + "/userdata/userlists/notes";
    const auto utf16 = [](const std::string& ascii) {
        std::string bytes = "\xFF\xFE";
        for (char c : ascii) bytes += std::string(1, c) + '\0';
        return bytes;
    };
    // The list's last row shows in the first cell; the literals "run 0"
    // and "run 1" are rows 0 and 1 of column 2.
    const SCREENSHOT first = device.Run("first");
    ASSERT_TRUE(first.Whole());
    EXPECT_EQ(ReadFile(rowsFile), utf16("run 0\r\n"));
    ExpectCellShows(first, 0, 0, 0, {0, 1});

    const SCREENSHOT second = device.Run("second");
    ASSERT_TRUE(second.Whole());
    EXPECT_EQ(ReadFile(rowsFile), utf16("run 0\r\nrun 1\r\n"));
    ExpectCellShows(second, 0, 0, 1, {0, 1});
}

// A headed theme package in the content folder "skin" is reported to the
// content list; the UI's "load_category_list" and "select_category"("0")
// make its row the first of "other"."contents"."list": the screen shows
// the category's name and the row's name. Without the calls the list
// stays empty.
TEST(UiListsRunTest, TheContentListShowsTheThemePackageWhenTheUiSelectsItsCategory) {
    std::string block = "MBPH";  // signature, header id, timestamp, content id (little-endian)
    for (uint32_t value : {1u, 1709208000u, 4711u}) {
        for (int shift = 0; shift < 32; shift += 8) block.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    const std::string package = block + testing_support::StoredZip({{"info.ini",
                                                                     "[theme]\nname=Night\nsupported_resolutions="
                                                                     "800_480\nversion=2.1\n"}});
    const std::string ui = Fixture("content_list/mergebox.ui");
    const std::string calls = "<ONCREATE CALL={%other.contents.load_category_list(); "
                              "%other.contents.select_category(\"0\")}/>";
    ASSERT_NE(ui.find(calls), std::string::npos) << "the fixture's calls";
    for (const bool called : {true, false}) {
        SCOPED_TRACE(called ? "with the calls" : "without the calls");
        std::string text = ui;
        if (!called) text.erase(text.find(calls), calls.size());
        UI_DEVICE device(text);
        std::filesystem::create_directories(device.Device().Path("mergebox/content/skin"));
        testing_support::WriteFile(device.Device().Path("mergebox/content/skin/night.gro"), package);
        const SCREENSHOT shot = device.Run("contents");
        ASSERT_TRUE(shot.Whole());
        EXPECT_NE(device.Device().LastRunLog().find("CONTENTLIST_MANAGER::FileItem type 0x61cb7118 id 4711"),
                  std::string::npos);
        if (called) {
            ExpectColumnShows(shot, 0, {0, 1});   // "Themes", "night"
        } else {
            EXPECT_EQ(shot.Ink(0, 0), 0) << "no category chosen";
            EXPECT_EQ(shot.Ink(0, 1), 0) << "no row";
        }
    }
}

// Rows of the fixture "list2": pear 0, apple 1, fig 2, kiwi 3; the
// numbers 0 and 3 are rows 4 and 5, the page counters "1/2" and "2/2"
// rows 6 and 7.
constexpr uint32_t ZERO = 4, THREE = 5, FIRST_PAGE = 6, SECOND_PAGE = 7;

// The UI file's LIST2 shows the rows of a user list through its element
// template, as many as its height holds; its "current_index" reads 0 and
// its "page_counter" "1/2" (three rows a page, four entries).
TEST(UiListsRunTest, AList2OfTheSkinsUiFileShowsTheRowsOfItsListModel) {
    UI_DEVICE device(Fixture("list2/mergebox.ui"));
    const SCREENSHOT shot = device.Run("list2");
    ASSERT_TRUE(shot.Whole());
    ExpectColumnShows(shot, 0, {PEAR, APPLE, FIG});
    EXPECT_EQ(shot.Ink(0, 3), 0) << "the fourth row is below the list";
    ExpectCellShows(shot, 1, 0, ZERO, {ZERO, THREE});
    ExpectCellShows(shot, 1, 1, FIRST_PAGE, {FIRST_PAGE, SECOND_PAGE});
}

// The key DOWN (raw 0x28) on the main window presses the UI's button of
// that hot key, which calls the list's "nextpage": the paged list keeps
// its selection on screen, so "current_index" goes from 0 to 3, the first
// entry of the second page, which shows "kiwi" alone.
TEST(UiListsRunTest, AKeyOnTheMainWindowPagesTheList2AndMovesItsSelection) {
    UI_DEVICE device(Fixture("list2/mergebox.ui"), MERGEBOX_FAULTY_EXE);
    const SCREENSHOT before = device.Run("before", "0x41");   // a key nothing takes
    ASSERT_TRUE(before.Whole());
    ExpectCellShows(before, 1, 0, ZERO, {ZERO, THREE});
    const SCREENSHOT after = device.Run("after", "0x28");
    ASSERT_TRUE(after.Whole());
    ExpectCellShows(after, 1, 0, THREE, {ZERO, THREE});
    ExpectCellShows(after, 1, 1, SECOND_PAGE, {FIRST_PAGE, SECOND_PAGE});
    ExpectCellShows(after, 0, 0, KIWI, {PEAR, APPLE, FIG, KIWI});
    EXPECT_EQ(after.Ink(0, 1), 0) << "the page ends with its one entry";
}

}  // namespace
}  // namespace ui_lists_run_test
