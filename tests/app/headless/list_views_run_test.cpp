// List views built from mark-up in the running program: a "views" tag
// over a user list, whose views sort and filter its rows, shown by LIST2
// elements whose list models are the views.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/app/headless/ui_device.h"

namespace list_views_run_test {
namespace {

using headless_run::ExpectColumnShows;
using headless_run::Fixture;
using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;

// Rows of the fixture's literals: pear 0, apple 1, fig 2, kiwi 3; the user
// list holds them in that order.
constexpr uint32_t PEAR = 0, APPLE = 1, FIG = 2, KIWI = 3;

// The view sorted by name shows every row in alphabetical order; the view
// that keeps the names after "fig", sorted downwards, shows two rows and
// nothing below them; the state's script counts the latter's rows.
TEST(ListViewsRunTest, ViewsOfAUserListShowTheirRowsSortedAndFiltered) {
    UI_DEVICE device(Fixture("list_views/mergebox.ui"));
    const SCREENSHOT shot = device.Run("list_views");
    ASSERT_TRUE(shot.Whole());
    ExpectColumnShows(shot, 0, {APPLE, FIG, KIWI, PEAR});
    ExpectColumnShows(shot, 1, {PEAR, KIWI});
    EXPECT_EQ(shot.Ink(1, 2), 0) << "the filtered view has two rows";
    EXPECT_EQ(shot.Ink(1, 3), 0);
    // A script reads the view by name through the container, its length and
    // its rows by number.
    const std::string log = device.Device().LastRunLog();
    EXPECT_NE(log.find("late view: 2 rows, pear then kiwi"), std::string::npos) << log;
}

}  // namespace
}  // namespace list_views_run_test
