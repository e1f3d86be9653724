// The grid: its track lists in fixed point, the cells of its children as
// the counts, the fill direction, compaction and its size change them,
// and the properties it answers.
#include "ui/lists/containers/grid.h"

#include "tests/ui/lists/container_test_support.h"
#include "basic/base_atoms.h"
#include "basic/variant_array.h"
#include "graphics/gui.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace grid_test {

using namespace container_test;

// One entry of a size or gap list. The flag matters more than the value: 100 written as an integer
// is a pixel count, while 0.5 written as a double is a fraction of the length, so I(1) and D(1.0)
// ask for different tracks.
struct NUMBER {
    double value;
    bool isDouble;
};
NUMBER I(int32_t value) { return NUMBER{double(value), false}; }
NUMBER D(double value) { return NUMBER{value, true}; }

// Turns the numbers into the variant that SetSpecs and the CELLW and CELLH properties read,
// keeping the integer or double type of each, since that type decides between pixels and a
// fraction. The callers clear the returned variant once it has been handed over.
VARIANT List(const std::vector<NUMBER>& numbers) {
    VARIANT_ARRAY items;
    for (const NUMBER& number : numbers) {
        if (number.isDouble) {
            items.AddEmpty()->SetDouble(number.value);
        } else {
            items.AddEmpty()->SetInt(int32_t(number.value));
        }
    }
    return ui_test::List(items);
}

// One row of the layout table. The tracks are numbered in child order, so in a reversed case
// expected[0] is the rightmost track and the positions fall as the index rises. The expected list
// needs one pair for each of the count tracks, as the loop indexes it without a check.
struct TRACK_CASE {
    const char* name;
    int32_t count;
    std::vector<NUMBER> sizes;   // none: no CELLW
    std::vector<NUMBER> gaps;    // none: no spacing
    bool reversed;
    // Takes 0 for the start, 1 for the centre and 2 for the end. It shows only where tracks leave
    // space over: two unreversed tracks of 100 in a length of 300 leave 100, so they start at 0,
    // 50 or 100.
    int32_t alignment;
    int32_t length;
    std::vector<std::pair<int32_t, int32_t>> expected;   // {position, size} per track
};

TEST(GridTracks, TracksAreLaidOutAlongTheLength) {
    const std::vector<TRACK_CASE> cases = {
        {"a fixed and a fractional track, then a flexible one", 3, {I(100), D(0.5)}, {}, false, 0, 400,
         {{0, 100}, {100, 200}, {300, 100}}},
        {"flexible tracks with spacing", 4, {}, {I(10)}, false, 0, 430, {{0, 100}, {110, 100}, {220, 100}, {330, 100}}},
        {"the last gap repeats beyond the specs", 3, {}, {I(10), I(20)}, false, 0, 340,
         {{0, 103}, {113, 104}, {237, 103}}},
        {"fixed tracks centred", 2, {I(100), I(100)}, {}, false, 1, 300, {{50, 100}, {150, 100}}},
        {"fixed tracks at the end", 2, {I(100), I(100)}, {}, false, 2, 300, {{100, 100}, {200, 100}}},
        {"fixed tracks reversed run from the right but keep to ALIGN left", 2, {I(100), I(100)}, {}, true, 0, 300,
         {{100, 100}, {0, 100}}},
        {"fixed tracks reversed at the end", 2, {I(100), I(100)}, {}, true, 2, 300, {{100, 100}, {0, 100}}},
        {"fixed tracks reversed and centred", 2, {I(100), I(100)}, {}, true, 1, 300, {{150, 100}, {50, 100}}},
        {"no specs: equal flexible tracks", 3, {}, {}, false, 0, 300, {{0, 100}, {100, 100}, {200, 100}}},
        {"no specs, right to left", 3, {}, {}, true, 0, 300, {{200, 100}, {100, 100}, {0, 100}}},
        {"a fraction of 0 is a fixed 0", 2, {D(0.0)}, {}, false, 0, 300, {{0, 0}, {0, 300}}},
        {"a whole-length fraction stays positive", 1, {D(1.0)}, {}, false, 0, 400, {{0, 400}}},
        {"a negative length counts as 0", 2, {}, {}, false, 0, -50, {{0, 0}, {0, 0}}},
    };
    // Each case gets a new GRID_TRACKS, so no specs, gaps or direction carry over from the case
    // before.
    for (const TRACK_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        GRID_TRACKS tracks;
        tracks.SetCount(c.count);
        // An empty list skips the call altogether, so these cases check tracks that were never
        // given specs, which is not the same path as passing nil.
        if (!c.sizes.empty()) {
            VARIANT sizes = List(c.sizes);
            tracks.SetSpecs(sizes, false);
            sizes.Clear();
        }
        if (!c.gaps.empty()) {
            VARIANT gaps = List(c.gaps);
            // The second argument chooses what the list describes: false for the track sizes, true
            // for the gaps. Both land in the same specs, so setting the gaps must leave the sizes
            // set above intact.
            tracks.SetSpecs(gaps, true);
            gaps.Clear();
        }
        VARIANT on = Int(1);
        if (c.reversed) tracks.SetReversed(&on);
        for (int32_t i = 0; i < c.count; ++i) {
            // No case expects -1, so an output that TrackPosition failed to write shows up as a
            // mismatch.
            int32_t position = -1;
            int32_t size = -1;
            tracks.TrackPosition(i, c.length, c.alignment, &position, &size);
            // With gaps of 10 and 20 in 340, three tracks share 310. That does not divide evenly,
            // so they come out as 103, 104 and 103, and the last one still ends exactly at 237 +
            // 103 = 340.
            EXPECT_EQ(c.expected[size_t(i)], std::make_pair(position, size)) << "track " << i;
        }
    }
}

// Checks the stored specs themselves, not the positions they lead to: which entries survive, and
// that sizes and gaps are held as twice their pixel value.
TEST(GridTracks, SpecsSayOnlyWhatTheTracksBeyondThemWouldNot) {
    GRID_TRACKS tracks;
    tracks.SetCount(3);
    // Trailing items that are not numbers are dropped; a flexible spec
    // with the gap before it says nothing and is trimmed.
    VARIANT_ARRAY items;
    // The 50 is stored as 100. The 0 after it is a real fixed size and not an absent one, so it
    // has to survive the trimming that removes the string behind it.
    items.AddEmpty()->SetInt(50);
    items.AddEmpty()->SetInt(0);
    items.AddEmpty()->SetString("wide");
    VARIANT sizes = ui_test::List(items);
    tracks.SetSpecs(sizes, false);
    sizes.Clear();
    // An assertion that stops the test, because the lines below index the specs and need both of
    // them to exist.
    ASSERT_EQ(2, tracks.GetSpecCount());
    EXPECT_EQ(100, tracks.GetSpec(0).size);
    EXPECT_EQ(0, tracks.GetSpec(1).size);

    // Sizes given as nil make every spec flexible without gap: all go.
    VARIANT none;
    tracks.SetSpecs(none, false);
    EXPECT_EQ(0, tracks.GetSpecCount());
    // A single value is a list of one.
    VARIANT gap = Int(7);
    // The gap arrives when no specs are left, so a spec has to be made to carry it. Its size is
    // then FLEXIBLE, and the gap of 7 is stored as 14.
    tracks.SetSpecs(gap, true);
    ASSERT_EQ(1, tracks.GetSpecCount());
    EXPECT_EQ(GRID_TRACKS::FLEXIBLE, tracks.GetSpec(0).size);
    EXPECT_EQ(14, tracks.GetSpec(0).gap);
}

// The same specs are measured in the same 840 pixels at both display sizes. Only the pixel values
// double; the fraction does not, as it already follows the length.
TEST(GridTracks, PixelSizesAndGapsAreDoubledOnADoubleSizeDisplay) {
    for (const bool doubled : {false, true}) {
        SCOPED_TRACE(doubled ? "double size" : "normal size");
        SetUiDoubleSize(doubled);
        GRID_TRACKS tracks;
        tracks.SetCount(3);
        VARIANT sizes = List({I(100), D(0.25)});
        tracks.SetSpecs(sizes, false);
        sizes.Clear();
        VARIANT gap = Int(10);
        tracks.SetSpecs(gap, true);
        // Switched back before anything is measured, which shows that the doubling happens when
        // the specs are set and not in TrackPosition. It also keeps the global setting from
        // reaching other tests.
        SetUiDoubleSize(false);
        // 840 pixels: the fixed column, a quarter of what the two gaps
        // leave, and the flexible rest.
        const std::vector<std::pair<int32_t, int32_t>> expected =
            doubled ? std::vector<std::pair<int32_t, int32_t>>{{0, 200}, {220, 200}, {440, 400}}
                    : std::vector<std::pair<int32_t, int32_t>>{{0, 100}, {110, 205}, {325, 515}};
        for (int32_t i = 0; i < 3; ++i) {
            int32_t position = -1;
            int32_t size = -1;
            // Normal size: the gaps take 20, a quarter of the remaining 820 is 205, and 820 - 100
            // - 205 leaves 515. Double size: the gaps take 40, a quarter of 800 is 200, and 800 -
            // 200 - 200 leaves 400.
            tracks.TrackPosition(i, 840, 0, &position, &size);
            EXPECT_EQ(expected[size_t(i)], std::make_pair(position, size)) << "track " << i;
        }
    }
}

TEST(GridTracks, AListLongerThanTheSpecCountHoldsKeepsItsFirstSpecs) {
    GRID_TRACKS tracks;
    VARIANT_ARRAY items;
    // Five items more than fit. All are equal and small, so the position of the last track simply
    // counts the tracks before it.
    for (int32_t i = 0; i < GRID_TRACKS::MAX_SPECS + 5; ++i) items.AddEmpty()->SetInt(2);
    VARIANT sizes = ui_test::List(items);
    tracks.SetSpecs(sizes, false);
    sizes.Clear();
    EXPECT_EQ(GRID_TRACKS::MAX_SPECS, tracks.GetSpecCount());
    // The count is set after the specs here, unlike in the tests above, so the specs must not
    // depend on the count being known first.
    tracks.SetCount(GRID_TRACKS::MAX_SPECS);
    int32_t position = 0;
    int32_t size = 0;
    tracks.TrackPosition(GRID_TRACKS::MAX_SPECS - 1, 32000, 0, &position, &size);
    // Each of the tracks before the last adds its 2 pixels and no gap, so a single spec lost or
    // turned flexible would move this position.
    EXPECT_EQ(2 * (GRID_TRACKS::MAX_SPECS - 1), position);
    EXPECT_EQ(2, size);
}

// A grid at (10, 20), 300 x 300, in a shown layer; children made in it
// sit in their cell as the element factory places them.
class GridTest : public ::testing::Test {
protected:
    // The grid's origin is neither zero nor the same on both axes, so a cell given relative to the
    // grid, or with x and y swapped, fails the checks.
    void SetUp() override {
        layer_ = MakeLayer(800, 600);
        grid_ = new GRID(layer_);
        grid_->SetPosition(10, 20);
        grid_->SetSize(300, 300);
        layer_->AddChild(grid_);
    }
    void TearDown() override { layer_->Release(); }

    // Adopts each child before asking for its cell, because a child the grid does not know is
    // answered with the whole grid. Later children can change the cells of earlier ones, so tests
    // call Rebuild before they compare positions.
    std::vector<COMMON*> AddChildren(int32_t count) {
        std::vector<COMMON*> children;
        for (int32_t i = 0; i < count; ++i) {
            auto* child = new SIZED_ELEMENT(layer_, 10, 10);
            Adopt(*layer_, *grid_, *child);
            // Filled as left, top, width and height, with the grid's own position included.
            int32_t cell[4];
            grid_->GetChildCell(child, cell);
            child->SetPosition(cell[0], cell[1]);
            children.push_back(child);
        }
        return children;
    }
    static std::pair<int32_t, int32_t> At(const COMMON* child) { return {child->x, child->y}; }

    KVUI_LAYER* layer_ = nullptr;
    GRID* grid_ = nullptr;
};

TEST_F(GridTest, ChildrenFillTheCellsByRowsOrByColumns) {
    struct CASE {
        const char* name;
        bool fillVertical;
        bool columnsFixed;
    };
    for (const CASE& c : {CASE{"COL 3: by rows", false, true}, CASE{"ROW 3 and FILL_VERTICAL: by columns", true, false}}) {
        SCOPED_TRACE(c.name);
        // Releases the layer of the previous round, or of the fixture's first SetUp, and builds a
        // new one, so that each case starts with an empty grid. The layer of the last round is
        // left to the fixture's own TearDown.
        TearDown();
        SetUp();
        grid_->SetFillVertical(c.fillVertical);
        VARIANT three = Int(3);
        // The first argument is true for columns and false for rows. Only one axis is fixed; the
        // other follows from the children, so 7 children over 3 give 3 on the free axis.
        grid_->SetFixedCount(c.columnsFixed, three);
        const std::vector<COMMON*> children = AddChildren(7);
        grid_->Rebuild();
        EXPECT_EQ(3, ReadInt(*grid_, "COL"));
        EXPECT_EQ(3, ReadInt(*grid_, "ROW"));
        for (int32_t i = 0; i < 7; ++i) {
            // Child 5 shows the difference: by rows it is in column 2, row 1, at (210, 120); by
            // columns it is in column 1, row 2, at (110, 220).
            const int32_t column = c.fillVertical ? i / 3 : i % 3;
            const int32_t row = c.fillVertical ? i % 3 : i / 3;
            EXPECT_EQ(std::make_pair(10 + 100 * column, 20 + 100 * row), At(children[size_t(i)])) << "child " << i;
            int32_t cell[4];
            grid_->GetChildCell(children[size_t(i)], cell);
            EXPECT_EQ(10 + 100 * column, cell[0]);
            EXPECT_EQ(20 + 100 * row, cell[1]);
            EXPECT_EQ(100, cell[2]);
            EXPECT_EQ(100, cell[3]);
        }
    }
}

TEST_F(GridTest, WithoutACountTheChildrenShareOneRow) {
    const std::vector<COMMON*> children = AddChildren(3);
    grid_->Rebuild();
    EXPECT_EQ(3, ReadInt(*grid_, "COL"));
    EXPECT_EQ(1, ReadInt(*grid_, "ROW"));
    // Three columns share the width of 300, so the third starts at 10 + 2 * 100.
    EXPECT_EQ(std::make_pair(210, 20), At(children[2]));
    int32_t cell[4];
    SIZED_ELEMENT stranger(layer_, 1, 1);
    // An element that was never adopted has no cell and gets the grid's whole box instead.
    grid_->GetChildCell(&stranger, cell);
    EXPECT_EQ((std::vector<int32_t>{10, 20, 300, 300}), std::vector<int32_t>(cell, cell + 4));
}

// The counts are read without a Rebuild in between, so they have to be right as soon as a count is
// set.
TEST_F(GridTest, TheFixedAxisGoesBackToTheCountGivenBefore) {
    AddChildren(7);
    VARIANT three = Int(3);
    VARIANT two = Int(2);
    VARIANT none;
    grid_->SetFixedCount(true, three);
    grid_->SetFixedCount(false, two);
    // With two rows fixed, 7 children need 4 columns, which is more than the 3 given before.
    EXPECT_EQ(4, ReadInt(*grid_, "COL"));
    EXPECT_EQ(2, ReadInt(*grid_, "ROW"));
    // Nil gives up the row count, and the columns become the fixed axis again with their
    // remembered 3.
    grid_->SetFixedCount(false, none);
    EXPECT_EQ(3, ReadInt(*grid_, "COL"));
    EXPECT_EQ(3, ReadInt(*grid_, "ROW"));
    // No count remembered: one row.
    grid_->SetFixedCount(true, none);
    EXPECT_EQ(7, ReadInt(*grid_, "COL"));
    EXPECT_EQ(1, ReadInt(*grid_, "ROW"));
}

TEST_F(GridTest, CompactGridsCloseTheCellsOfHiddenChildren) {
    grid_->SetSize(200, 300);
    VARIANT two = Int(2);
    grid_->SetFixedCount(true, two);
    const std::vector<COMMON*> children = AddChildren(5);
    grid_->SetCompact(true);
    grid_->Rebuild();
    // Five children in two columns make three rows of 100, and nothing is hidden yet, so compact
    // mode changes nothing so far.
    EXPECT_EQ(std::make_pair(110, 20), At(children[1]));

    // Every later child moves up one cell: child 2 takes the place of child 1, and children 3 and
    // 4 form the second row.
    children[1]->Hide();
    grid_->Rebuild();
    EXPECT_EQ(std::make_pair(110, 20), At(children[2]));
    // Four cells in use: two rows of 150.
    EXPECT_EQ(std::make_pair(10, 170), At(children[3]));
    EXPECT_EQ(std::make_pair(110, 170), At(children[4]));

    children[1]->Show();
    grid_->Rebuild();
    // The cells open up again in the original order, so hiding a child must not lose its place
    // among the others. The third row comes back and the rows shrink from 150 to 100.
    EXPECT_EQ(std::make_pair(110, 20), At(children[1]));
    EXPECT_EQ(std::make_pair(10, 120), At(children[2]));
    EXPECT_EQ(std::make_pair(10, 220), At(children[4]));
}

TEST_F(GridTest, SizeCountsTheCellsInUse) {
    const std::vector<COMMON*> children = AddChildren(5);
    children[0]->Hide();
    children[3]->Hide();
    // Outside compact mode hidden children keep their cells and are counted.
    EXPECT_EQ(5, ReadInt(*grid_, "size"));
    grid_->SetCompact(true);
    EXPECT_EQ(3, ReadInt(*grid_, "size"));
    EXPECT_EQ(3, ReadInt(*grid_, "__len"));
    // No count was set, so all cells are in one row and the number of columns follows the cells in
    // use.
    EXPECT_EQ(3, ReadInt(*grid_, "COL"));
    // Leaving compact mode gives every child its cell back, and the free
    // axis grows with them again.
    grid_->SetCompact(false);
    EXPECT_EQ(5, ReadInt(*grid_, "__len"));
    EXPECT_EQ(5, ReadInt(*grid_, "COL"));
}

TEST_F(GridTest, ResizingOrReversingLaysTheChildrenOutAgain) {
    VARIANT three = Int(3);
    grid_->SetFixedCount(true, three);
    const std::vector<COMMON*> children = AddChildren(3);
    grid_->Rebuild();
    grid_->SetSize(600, 300);
    // A resize only marks the layout as needed; the children move in the Rebuild that follows.
    EXPECT_NE(0u, grid_->GetGridFlags() & GRID::RELAYOUT_NEEDED);
    grid_->Rebuild();
    // The columns are now 200 wide, so the second one starts at 10 + 200.
    EXPECT_EQ(std::make_pair(210, 20), At(children[1]));
    // True selects the columns, and a null value switches the reversal on. The first child then
    // moves to the last column, at 10 + 2 * 200.
    grid_->SetTrackReversed(true, nullptr);
    grid_->Rebuild();
    EXPECT_EQ(std::make_pair(410, 20), At(children[0]));
    EXPECT_EQ(std::make_pair(10, 20), At(children[2]));
}

TEST_F(GridTest, AChildsAnchorsReferToItsCell) {
    // Each child is kept 5 pixels inside its cell's sides, from the top to
    // the bottom: the second child's anchors are resolved in its own cell,
    // and the first one follows its cell when the second halves it.
    std::vector<COMMON*> children;
    for (int32_t i = 0; i < 2; ++i) {
        auto* child = new SIZED_ELEMENT(layer_, 10, 10);
        // Adopted before its anchors are set, so that they have a cell to refer to. The first
        // child is still alone at that point and its cell is the full 300 wide.
        Adopt(*layer_, *grid_, *child);
        const std::pair<uint32_t, int32_t> anchors[] = {
            {ATOM_EL_LEFT, 5}, {ATOM_EL_RIGHT, 5}, {ATOM_EL_TOP, 0}, {ATOM_EL_BOTTOM, 0}};
        for (const auto& anchor : anchors) {
            VARIANT value = Int(anchor.second);
            child->SetProperty(anchor.first, value);
            value.Clear();
        }
        children.push_back(child);
    }
    grid_->Rebuild();
    // Two columns of 150 start at 10 and 160. Five pixels off each side leave 140, starting at 15
    // and 165.
    const std::vector<int32_t> boxes[] = {{15, 20, 140, 300}, {165, 20, 140, 300}};
    for (size_t i = 0; i < children.size(); ++i) {
        const COMMON& child = *children[i];
        EXPECT_EQ(boxes[i], (std::vector<int32_t>{child.x, child.y, child.w, child.h})) << "child " << i;
    }
}

TEST_F(GridTest, TheGridKeepsItsLayersHorizontalAlignmentAndStartsAtTheTop) {
    // A layer that centres its elements: the grid's fixed columns are
    // centred in its width; the rows start at the top.
    KVUI_LAYER* centring = MakeLayer(800, 600);
    // Set before the grid is made, so that the new grid finds it and takes it into its own ALIGN
    // bits.
    centring->SetDefaultAlignment(uint8_t(1 << 3));
    auto* grid = new GRID(centring);
    centring->AddChild(grid);
    EXPECT_EQ(1u, (grid->GetState() & COMMON::ALIGN_MASK) >> COMMON::ALIGN_SHIFT);
    EXPECT_EQ(0u, grid->GetState() & COMMON::VALIGN_MASK);
    grid->SetSize(300, 300);
    VARIANT two = Int(2);
    grid->SetFixedCount(true, two);
    VARIANT widths = List({I(100), I(100)});
    // The first argument selects columns or rows, the last one sizes or gaps.
    grid->SetTrackSpecs(true, widths, false);
    widths.Clear();
    VARIANT heights = List({I(50)});
    grid->SetTrackSpecs(false, heights, false);
    heights.Clear();
    auto* child = new SIZED_ELEMENT(centring, 10, 10);
    Adopt(*centring, *grid, *child);
    grid->Rebuild();
    int32_t cell[4];
    grid->GetChildCell(child, cell);
    // The two columns use 200 of 300, so the first starts at 50. The single row is 50 high and
    // starts at 0, where centring would have put it at 125.
    EXPECT_EQ((std::vector<int32_t>{50, 0, 100, 50}), std::vector<int32_t>(cell, cell + 4));
    centring->Release();
}

TEST_F(GridTest, AChildAddedTwiceKeepsOneCell) {
    const std::vector<COMMON*> children = AddChildren(2);
    // AddChildren has already adopted this child, so the second call must find the existing entry
    // and leave both the list and the size as they are.
    grid_->OnChildAdded(children[0]);
    EXPECT_EQ(2u, grid_->GetEntries().size());
    EXPECT_EQ(2, ReadInt(*grid_, "size"));
    EXPECT_STREQ("GRID", grid_->GetClassName());
}

TEST_F(GridTest, DescriptionPropertiesSetCountsCellsAndSpacing) {
    // Takes ownership of the value passed in and clears it after the call, so that lists can be
    // written inline.
    const auto set = [this](const char* name, VARIANT value) {
        EXPECT_TRUE(grid_->SetProperty(Atom(name), value)) << name;
        value.Clear();
    };
    set("COL", Int(3));
    const std::vector<COMMON*> children = AddChildren(4);
    EXPECT_EQ(3, ReadInt(*grid_, "COL"));
    EXPECT_EQ(2, ReadInt(*grid_, "ROW"));
    // The fraction is of the whole width; a track beyond the list is
    // flexible and takes what is left.
    set("CELLW", List({I(40), D(0.5)}));
    set("CELLH", Int(100));
    grid_->Rebuild();
    // Half of 300 is 150, and 300 - 40 - 150 leaves 110 for the third column. The fourth child
    // wraps to the second row, which is beyond the CELLH value and so takes the remaining 200.
    const std::vector<std::vector<int32_t>> cells = {
        {10, 20, 40, 100}, {50, 20, 150, 100}, {200, 20, 110, 100}, {10, 120, 40, 200}};
    for (size_t i = 0; i < cells.size(); ++i) {
        int32_t cell[4];
        grid_->GetChildCell(children[i], cell);
        EXPECT_EQ(cells[i], std::vector<int32_t>(cell, cell + 4)) << "child " << i;
    }

    set("SPACING", Int(6));
    // The shift undoes the doubling of stored gaps. SPACING sets both axes, while HSPACING and
    // VSPACING below each change one and must leave the other alone.
    EXPECT_EQ(6, grid_->Columns().GetSpec(0).gap >> 1);
    EXPECT_EQ(6, grid_->Rows().GetSpec(0).gap >> 1);
    set("HSPACING", Int(4));
    EXPECT_EQ(4, grid_->Columns().GetSpec(0).gap >> 1);
    EXPECT_EQ(6, grid_->Rows().GetSpec(0).gap >> 1);
    set("VSPACING", Int(2));
    EXPECT_EQ(2, grid_->Rows().GetSpec(0).gap >> 1);

    // ROW takes the fixed role (the columns keep the count given before
    // as their least); a count that is not positive gives it back.
    set("ROW", Int(4));
    EXPECT_EQ(4, ReadInt(*grid_, "ROW"));
    EXPECT_EQ(0u, grid_->GetGridFlags() & GRID::COLUMNS_FIXED);
    set("ROW", Narrow("x"));
    EXPECT_NE(0u, grid_->GetGridFlags() & GRID::COLUMNS_FIXED);
    EXPECT_EQ(3, ReadInt(*grid_, "COL"));
    EXPECT_EQ(2, ReadInt(*grid_, "ROW"));
}

TEST_F(GridTest, ThePropertyTableNamesEveryPropertyOnceAndTakesEachItWrites) {
    const PROPERTY_TABLE<GRID>& table = GRID::Properties();
    std::vector<std::string> names;
    for (size_t i = 0; i < table.GetCount(); ++i) {
        const PROPERTY<GRID>& entry = table.At(i);
        names.emplace_back(entry.name);
        // Comparing addresses also catches a name used twice, since a lookup by name can return
        // only one of the two entries.
        EXPECT_EQ(&entry, table.Find(Atom(entry.name))) << entry.name;
        // An entry without a setter only reads, so there is nothing to write to it.
        if (entry.set == nullptr) continue;
        // A value of the entry's type is taken, nil too.
        for (const bool nil : {false, true}) {
            VARIANT value = nil ? VARIANT() : Int(2);
            EXPECT_TRUE(grid_->SetProperty(Atom(entry.name), value)) << entry.name;
            value.Clear();
        }
    }
    // The order is compared too, so a property that is added or moved in the table has to be
    // changed here as well.
    EXPECT_EQ((std::vector<std::string>{"size", "__len", "COL", "ROW", "CELLW", "CELLH", "SPACING", "HSPACING",
                                        "VSPACING", "R2L", "B2T", "FILL_VERTICAL", "COMPACT"}),
              names);
    EXPECT_EQ(ATOM_SIZE, Atom("size"));
    EXPECT_EQ(ATOM_META_LEN, Atom("__len"));

    // The counts only read; ALIGN and names outside the table are the
    // element base's.
    GRID* base = new GRID(layer_);
    layer_->AddChild(base);
    for (const char* name : {"size", "__len", "ALIGN", "X", "GRID_TEST_UNKNOWN"}) {
        SCOPED_TRACE(name);
        VARIANT value = Narrow("center");
        // The qualified call goes past the grid's override, so both sides must give the same
        // answer for names the grid does not write itself.
        EXPECT_EQ(base->COMMON::SetProperty(Atom(name), value), grid_->SetProperty(Atom(name), value));
        value.Clear();
    }
    EXPECT_EQ(0, ReadInt(*grid_, "size"));
}

TEST_F(GridTest, SwitchesTakeNilAsTrue) {
    struct CASE {
        const char* name;
        bool nil;
        bool value;
        bool expected;
    };
    // All rows run on one grid, so each one starts from the switch as the row before left it: the
    // false rows turn off what nil turned on, and the true rows turn it on again.
    const CASE cases[] = {
        {"R2L", true, false, true}, {"R2L", false, false, false}, {"R2L", false, true, true},
        {"B2T", true, false, true}, {"B2T", false, false, false},
        {"FILL_VERTICAL", true, false, true}, {"FILL_VERTICAL", false, false, false},
        {"FILL_VERTICAL", false, true, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.nil ? " nil" : c.value ? " true" : " false"));
        VARIANT value = c.nil ? VARIANT() : Int(c.value ? 1 : 0);
        EXPECT_TRUE(grid_->SetProperty(Atom(c.name), value));
        const std::string name = c.name;
        bool on = false;
        if (name == "R2L") on = grid_->Columns().IsReversed();
        if (name == "B2T") on = grid_->Rows().IsReversed();
        if (name == "FILL_VERTICAL") on = (grid_->GetGridFlags() & GRID::FILL_VERTICAL) != 0;
        EXPECT_EQ(c.expected, on);
    }
}

TEST_F(GridTest, CompactIsPendingUntilTheLayoutAndFalseRestoresEveryCell) {
    const std::vector<COMMON*> children = AddChildren(3);
    children[0]->Hide();
    grid_->Rebuild();
    // Cleared so that the DIRTY bit checked below can only come from setting COMPACT.
    grid_->ClearStateBits(COMMON::DIRTY);
    VARIANT nil;
    grid_->SetProperty(Atom("COMPACT"), nil);
    EXPECT_EQ(GRID::COMPACT | GRID::COMPACTION_NEEDED,
              grid_->GetGridFlags() & (GRID::COMPACT | GRID::COMPACTION_NEEDED));
    EXPECT_NE(0u, grid_->GetState() & COMMON::DIRTY);
    // Nothing moves before the layout.
    for (const GRID::ENTRY& entry : grid_->GetEntries()) EXPECT_EQ(entry.order, entry.cellIndex);
    grid_->Rebuild();
    // The layout did the pending compaction: with the first child hidden, two cells remain in use.
    EXPECT_EQ(0u, grid_->GetGridFlags() & GRID::COMPACTION_NEEDED);
    EXPECT_EQ(2, ReadInt(*grid_, "size"));

    VARIANT off = Int(0);
    grid_->SetProperty(Atom("COMPACT"), off);
    // Switching off drops the pending bit as well and restores the cells at once, with no Rebuild
    // before the checks.
    EXPECT_EQ(0u, grid_->GetGridFlags() & (GRID::COMPACT | GRID::COMPACTION_NEEDED));
    EXPECT_EQ(3, ReadInt(*grid_, "size"));
    for (const GRID::ENTRY& entry : grid_->GetEntries()) EXPECT_EQ(entry.order, entry.cellIndex);
}

TEST_F(GridTest, AlignmentChangesMoveTheCellsAtTheNextLayout) {
    VARIANT two = Int(2);
    grid_->SetProperty(Atom("COL"), two);
    VARIANT widths = List({I(100), I(100)});
    grid_->SetProperty(Atom("CELLW"), widths);
    widths.Clear();
    const std::vector<COMMON*> children = AddChildren(2);
    grid_->Rebuild();
    // Has to be clear here, or the check in the loop would pass without ALIGN having done
    // anything.
    ASSERT_EQ(0u, grid_->GetGridFlags() & GRID::RELAYOUT_NEEDED);
    const struct {
        const char* keyword;
        // The columns use 200 of 300, so the spare 100 puts the first one at 10 + 50, 10 + 100 or
        // 10. Left comes last so that it too has to move the cells.
        int32_t firstX;
    } cases[] = {{"center", 60}, {"right", 110}, {"left", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        VARIANT keyword = Narrow(c.keyword);
        EXPECT_TRUE(grid_->SetProperty(ATOM_EL_ALIGN, keyword));
        keyword.Clear();
        EXPECT_NE(0u, grid_->GetState() & COMMON::DIRTY);
        EXPECT_NE(0u, grid_->GetGridFlags() & GRID::RELAYOUT_NEEDED);
        grid_->Rebuild();
        EXPECT_EQ(c.firstX, children[0]->x);
        EXPECT_EQ(c.firstX + 100, children[1]->x);
    }
}

}  // namespace grid_test
