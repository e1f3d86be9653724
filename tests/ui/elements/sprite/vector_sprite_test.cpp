// VSPRITE over vector files in a temporary theme folder (found through a
// theme manager of the test): rotation, the objects of a file, sizes and
// scale, the drawings per frame and bound values; pixels probed on a frame
// buffer.
#include "tests/ui/elements/sprite/sprite_test_support.h"

#include "databind/model_path.h"
#include "databind/slots.h"
#include "databind/value_models.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/gui.h"
#include "tests/kvcore/paths_only_theme_manager.h"
#include "tests/filesys/app_root_test_support.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/property_table.h"
#include "ui/elements/sprite/sprite_atoms.h"
#include "ui/elements/sprite/vector_sprite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace vector_sprite_test {
namespace {

using namespace sprite_test;

constexpr uint16_t BLACK = 0x0000;

// Kind 7 looks in "lang/", kind 8 in the top folder; the kinds asked for
// are recorded.
class FOLDER_THEMES : public PATHS_ONLY_THEME_MANAGER {
public:
    // Any kind other than 7 and 8 leaves the path empty. For "bar.vec", kind 7 gives
    // "lang/bar.vec" and kind 8 gives "bar.vec".
    void ResolvePath(WSTRING& out, const WSTRING& name, int32_t kind) override {
        asked.push_back(kind);
        out = WSTRING();
        if (kind == 7) out = WSTRING::ConstructConcat(u"lang/", 5, name.GetText(), name.GetLength());
        if (kind == 8) out = name;
    }

    // Static because the factory makes the manager and the tests hold no pointer to it. The list
    // outlives a test, so SetUp clears it.
    static std::vector<int32_t> asked;
};

std::vector<int32_t> FOLDER_THEMES::asked;

class FOLDER_THEMES_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new FOLDER_THEMES(); }
};

FOLDER_THEMES_FACTORY g_themesFactory;

// A bar 10 wide and 30 high around the centre of a 40 x 40 canvas.
const char* const BAR =
    "sizex=40\nsizey=40\ncenter_x=20\ncenter_y=20\n"
    "[polygon]\ncolor=255,0,0\np=-5,-15,0\np=5,-15,0\np=5,15,0\np=-5,15,0\n";

// A square of the colour at (x, y) of the canvas, 8 wide, as one section
// (the file's y axis points up).
std::string Square(const char* section, const char* colour, int32_t x, int32_t y) {
    // Top and bottom are negated to fit the upward axis. For x = 16, y = 0 the corners run from
    // 16,0 to 24,-8, which shows as columns 16 to 23 and rows 0 to 7.
    const std::string l = std::to_string(x), t = std::to_string(-y), r = std::to_string(x + 8),
                      b = std::to_string(-(y + 8));
    return std::string("[") + section + "]\ncolor=" + colour + "\np=" + l + "," + t + ",0\np=" + r + "," + t +
           ",0\np=" + r + "," + b + ",0\np=" + l + "," + b + ",0\n";
}

// Pixels are 5-6-5: red in the top five bits, green in the middle six, blue in the low five. Pure
// red is 31, 0, 0; the thresholds leave some room for rounding and blending.
bool IsRed(uint16_t pixel) { return (pixel >> 11) >= 28 && ((pixel >> 5) & 63) < 8 && (pixel & 31) < 4; }
bool IsGreen(uint16_t pixel) { return ((pixel >> 5) & 63) >= 56 && (pixel >> 11) < 4 && (pixel & 31) < 4; }
bool IsBlue(uint16_t pixel) { return (pixel & 31) >= 28 && (pixel >> 11) < 4 && ((pixel >> 5) & 63) < 8; }

// The fixture is itself the model path registry while a test runs, so bindings made by the sprites
// look their models up in GetModel below.
class VectorSpriteTest : public ::testing::Test, public MODEL_PATH_REGISTRY {
protected:
    void SetUp() override {
        const IMPL_ENTRY entry{&g_themesFactory, &ITHEME_MANAGER::NAME(), "FOLDER_THEMES", 0};
        app_.Register(&entry, 1);
        FOLDER_THEMES::asked.clear();
        app_.Write("lang/bar.vec", BAR);
        // On the canvas, red squares lie at 0,16 and 32,16, blue ones at 16,0 and 16,32, and a
        // green one at 20,4. The green square overlaps the blue one at 16,0, which lets a test see
        // the drawing order.
        app_.Write("parts.vec", "sizex=40\nsizey=40\n" + Square("polygon", "255,0,0", 0, 16) +
                                    Square("needle", "0,0,255", 16, 0) + Square("other", "255,0,0", 32, 16) +
                                    Square("needle2", "0,255,0", 20, 4) + Square("needleX", "0,0,255", 16, 32));
        app_.Write("tilted.vec", std::string("tilt=50\n") + BAR);
        previous_ = SetModelPathRegistry(this);
    }
    void TearDown() override {
        SetModelPathRegistry(previous_);
        // The double size is a global setting, so it is reset here for the tests that follow.
        SetUiDoubleSize(false);
    }
    bool IsAvailable() override { return true; }
    bool ModelExists(int32_t kind, const char* path, int32_t length) override {
        // Goes through the virtual GetModel, so a derived fixture that overrides only that one
        // keeps both answers in step.
        return GetModel(kind, path, length) != nullptr;
    }
    IMODEL* GetModel(int32_t kind, const char* path, int32_t length) override {
        // A negative length means that the path ends at its null character.
        const std::string name(path, size_t(length < 0 ? std::strlen(path) : size_t(length)));
        return kind == 5 && name == "tilt" ? &tilt_ : nullptr;
    }

    VSPRITE* AddVectorSprite(const char* vec, int32_t x = 0, int32_t y = 0) {
        auto* sprite = new VSPRITE(&canvas_.Layer());
        canvas_.Layer().AddChild(sprite);
        sprite->SetPosition(x, y);
        // With a null name no file is set, so a test can attach bindings before the first load.
        if (vec != nullptr) Set(*sprite, atoms.vec, Narrow(vec));
        return sprite;
    }
    // The sprite placed and drawn alone at 0, 0.
    std::vector<uint16_t> Picture(VSPRITE& sprite) {
        // The whole layer is drawn, so other sprites that could show must be hidden and placed
        // first. The result holds 40 rows of 40 pixels, with the pixel at x, y found at y * 40 +
        // x.
        Place(sprite);
        canvas_.Draw(BLACK);
        std::vector<uint16_t> pixels;
        for (int32_t y = 0; y < 40; ++y) {
            for (int32_t x = 0; x < 40; ++x) pixels.push_back(canvas_.At(x, y));
        }
        return pixels;
    }
    const SPRITE_ATOMS& atoms = SpriteAtoms();

    filesys_test::APP_ROOT app_;
    element_test::RECORDING_SCREEN screen_;
    LAYER_CANVAS canvas_{120, 100};
    DOUBLE_VALUE_MODEL tilt_;
    MODEL_PATH_REGISTRY* previous_ = nullptr;
};

TEST_F(VectorSpriteTest, RotationTurnsTheDrawingInTwelveBitTurns) {
    VSPRITE* sprite = AddVectorSprite("bar.vec");
    EXPECT_EQ(FOLDER_THEMES::asked, std::vector<int32_t>{7}) << "found with the language part";
    EXPECT_EQ(sprite->GetCanvasWidth(), 40);
    const std::vector<uint16_t> upright = Picture(*sprite);
    // Upright, the bar covers columns 15 to 24 and rows 5 to 34, so row 8 of column 20 is inside
    // it and column 8 of row 20 is not. A quarter turn swaps the two.
    EXPECT_TRUE(IsRed(upright[8 * 40 + 20])) << "the bar's top";
    EXPECT_FALSE(IsRed(upright[20 * 40 + 8]));

    // An integer counts 4096 steps to a full turn, so 1024 is a quarter.
    Set(*sprite, atoms.rotate, Int(1024));
    const std::vector<uint16_t> quarter = Picture(*sprite);
    EXPECT_TRUE(IsRed(quarter[20 * 40 + 8])) << "lying after a quarter turn";
    EXPECT_FALSE(IsRed(quarter[8 * 40 + 20]));

    Set(*sprite, atoms.rotation, Int(4096));
    EXPECT_EQ(Picture(*sprite), upright) << "a full turn";
    // A double is scaled by 65536: 0.25 becomes 16384. That is four whole turns of 4096, hence the
    // upright picture again.
    Set(*sprite, atoms.rotate, Double(0.25));
    EXPECT_EQ(sprite->GetAngle(), 16384);
    EXPECT_EQ(Picture(*sprite), upright);
    // Text is not read as a number; it sets the angle to 0 instead of leaving the old one.
    Set(*sprite, atoms.rotate, Narrow("90"));
    EXPECT_EQ(sprite->GetAngle(), 0);

    // OPPOSITE_ROTATE turns the angles set after it the other way.
    VSPRITE* before = AddVectorSprite("bar.vec");
    // A nil value switches the opposite direction on, just as the 1 further down does.
    Set(*before, atoms.oppositeRotate, VARIANT());
    Set(*before, atoms.rotate, Int(1024));
    EXPECT_EQ(before->GetAngle(), -1024);
    VSPRITE* after = AddVectorSprite("bar.vec");
    Set(*after, atoms.rotate, Int(1024));
    Set(*after, atoms.oppositeRotate, Int(1));
    // The angle already stored keeps its sign when the direction changes; the next value set is
    // the first to be negated.
    EXPECT_EQ(after->GetAngle(), 1024);
    Set(*after, atoms.rotate, Int(1024));
    EXPECT_EQ(after->GetAngle(), -1024);
    Set(*after, atoms.oppositeRotate, Int(0));
    Set(*after, atoms.rotate, Int(1024));
    EXPECT_EQ(after->GetAngle(), 1024);
}

TEST_F(VectorSpriteTest, TheObjectNamePicksTheSectionsInFileOrder) {
    VSPRITE* plain = AddVectorSprite("parts.vec");
    // The language folder is asked first and has no parts.vec, so the lookup goes on to kind 8.
    // SetUp emptied the list, so it holds this one load.
    EXPECT_EQ(FOLDER_THEMES::asked, (std::vector<int32_t>{7, 8})) << "not in the language folder";
    // Without an object name just the "polygon" section is taken, one effect out of the file's
    // five sections.
    EXPECT_EQ(plain->GetShape().GetEffects().size(), 1u);
    std::vector<uint16_t> picture = Picture(*plain);
    EXPECT_TRUE(IsRed(picture[20 * 40 + 4]));
    EXPECT_EQ(picture[4 * 40 + 20], BLACK);

    // The name matches as a prefix: needle, needle2 and needleX are taken, while polygon and other
    // stay out.
    VSPRITE* needles = AddVectorSprite("parts.vec#needle");
    EXPECT_EQ(needles->GetShape().GetEffects().size(), 3u);
    // Hidden and placed before the next picture; otherwise its red square would still cover the
    // pixel at column 4, row 20 that is expected to be black.
    plain->Hide();
    Place(*plain);
    picture = Picture(*needles);
    EXPECT_TRUE(IsBlue(picture[2 * 40 + 18]));
    // Column 22, row 6 lies in both the blue square at 16,0 and the green one at 20,4, so green
    // here proves that the later section is on top.
    EXPECT_TRUE(IsGreen(picture[6 * 40 + 22])) << "needle2 drawn after needle";
    EXPECT_TRUE(IsBlue(picture[36 * 40 + 20]));
    EXPECT_EQ(picture[20 * 40 + 4], BLACK);
    EXPECT_EQ(picture[20 * 40 + 36], BLACK);

    // A file found nowhere: nothing drawn, the box kept.
    VSPRITE* missing = AddVectorSprite("none.vec", 60, 10);
    // A marker value set by hand: it shows that the failed load leaves the width alone rather than
    // setting it to 0.
    missing->contentW = 7;
    needles->Hide();
    Place(*needles);
    Place(*missing);
    EXPECT_EQ(missing->GetRenderedNode(), nullptr);
    EXPECT_EQ(missing->contentW, 7);
    canvas_.Draw(BLACK);
    EXPECT_EQ(canvas_.CountNot(BLACK), 0);
}

TEST_F(VectorSpriteTest, SizesScaleAndChangesPerFrame) {
    VSPRITE* sprite = AddVectorSprite("bar.vec");
    Place(*sprite);
    EXPECT_EQ(sprite->GetRenderCount(), 1);
    EXPECT_EQ(sprite->contentW, 40);

    // Three changes in one frame: one drawing.
    Set(*sprite, atoms.rotate, Int(100));
    Set(*sprite, atoms.scale, Double(0.5));
    Set(*sprite, atoms.centerX, Int(10));
    // Setting a property just marks the sprite; the drawing happens in the placement. The second
    // placement below finds nothing changed and leaves the count at 2.
    EXPECT_TRUE(sprite->IsRenderNeeded());
    Place(*sprite);
    EXPECT_EQ(sprite->GetRenderCount(), 2);
    Place(*sprite);
    EXPECT_EQ(sprite->GetRenderCount(), 2);

    // The element's scale: 2048 x 2048 on 40 x 40 gives 81 x 81.
    sprite->zoomX = 2048;
    sprite->zoomY = 2048;
    // The zoom fields are written directly and not through a property, so the redraw is asked for
    // by hand. The SCALE of 0.5 set above is still in force and does not shrink the box.
    sprite->Invalidate();
    Place(*sprite);
    EXPECT_EQ(sprite->contentW, 81);
    EXPECT_EQ(sprite->contentH, 81);

    // A size below 1 draws nothing and makes no bitmap.
    Set(*sprite, atoms.sizeX, Int(-5));
    Place(*sprite);
    EXPECT_EQ(sprite->GetRenderedNode(), nullptr);
    canvas_.Draw(BLACK);
    EXPECT_EQ(canvas_.CountNot(BLACK), 0);

    // Sizes in base pixels: doubled on a double-size display.
    SetUiDoubleSize(true);
    Set(*sprite, atoms.sizeX, Int(40));
    Set(*sprite, atoms.sizeY, Narrow("40"));
    EXPECT_EQ(sprite->GetCanvasWidth(), 80);
    // The width given as an integer is doubled from 40 to 80, while the height given as text
    // counts as 0.
    EXPECT_EQ(sprite->GetCanvasHeight(), 0);
    SetUiDoubleSize(false);

    // Dropped: the drawing goes, and the next placement loads and draws.
    VSPRITE* other = AddVectorSprite("bar.vec", 50, 0);
    Place(*other);
    // Dropping removes the node and sets the DROPPED state. The next placement draws afresh, which
    // brings this sprite's own count to 2.
    other->DropRendered();
    EXPECT_EQ(other->GetRenderedNode(), nullptr);
    EXPECT_NE(other->GetState() & COMMON::DROPPED, 0u);
    Place(*other);
    EXPECT_NE(other->GetRenderedNode(), nullptr);
    EXPECT_EQ(other->GetRenderCount(), 2);
}

TEST_F(VectorSpriteTest, ABoundTiltOverridesTheFilesAfterLoading) {
    VSPRITE* own = AddVectorSprite("tilted.vec");
    // The file's tilt is in percent and is stored in 65536ths: 50 becomes 32768.
    EXPECT_EQ(own->GetShape().GetTilt(), 32768) << "50 percent";
    Set(*own, atoms.tilt, Int(1));
    // An integer does not leave the file's tilt in place; it resets it to 0.
    EXPECT_EQ(own->GetShape().GetTilt(), 0) << "not a double";

    tilt_.Set(0.25);
    VSPRITE* bound = AddVectorSprite(nullptr);
    Set(*bound, atoms.tiltModel, Narrow("tilt"));
    // Subscribed before the file is set, so that loading has a bound value to compete with. The
    // file brings 32768, yet the model's 0.25 wins and gives 16384.
    bound->SubscribeBindings();
    Set(*bound, atoms.vec, Narrow("tilted.vec"));
    EXPECT_EQ(bound->GetShape().GetTilt(), 16384);
    tilt_.Set(0.5);
    // A change of the model reaches the shape at once, with no placement in between.
    EXPECT_EQ(bound->GetShape().GetTilt(), 32768);
    // tilt_ is declared after canvas_ and so is destroyed before it; the bindings are taken off
    // while the model still lives.
    bound->RemoveAllBindings();
}

// Models "m<kind>" of every kind as well, so that a binding shows the kind
// asked.
class VectorSpriteTableTest : public VectorSpriteTest {
protected:
    IMODEL* GetModel(int32_t kind, const char* path, int32_t length) override {
        const std::string name(path, size_t(length < 0 ? std::strlen(path) : size_t(length)));
        // "m3" is found only when kind 3 is asked for. A ROTATEMODEL binding to "m3" therefore
        // proves the kind as well as the binding.
        if (name == "m" + std::to_string(kind)) return &tilt_;
        return VectorSpriteTest::GetModel(kind, path, length);
    }
};

bool BoundOn(VSPRITE& sprite, uint32_t atom) {
    PROPERTY_BINDINGS* bindings = FindPropertyBindings();
    // A null result from the lookup counts as not bound.
    return bindings != nullptr && bindings->Find(&sprite, atom) != nullptr;
}

// Every entry of the table, in its order, set on a sprite drawn once: what
// the sprite shows of the value, and whether it asks to be drawn again
// (not judged for a new file, whose drawing the placement takes care of).
TEST_F(VectorSpriteTableTest, EveryTableEntryTakesItsValue) {
    // Values come from functions, so each is built when its case runs. Where the check is just
    // true, as for the centre and SCALE, the case judges the request for a new drawing alone.
    const struct CASE {
        const char* name;
        VARIANT (*value)();
        bool (*holds)(VSPRITE&);
        enum { NO, YES, NOT_JUDGED } drawsAgain;
    } cases[] = {
        {"ROTATE", [] { return Int(1024); }, [](VSPRITE& s) { return s.GetAngle() == 1024; }, CASE::YES},
        {"ROTATION", [] { return Double(0.5); }, [](VSPRITE& s) { return s.GetAngle() == 32768; }, CASE::YES},
        {"SIZEX", [] { return Int(30); }, [](VSPRITE& s) { return s.GetCanvasWidth() == 30; }, CASE::YES},
        {"SIZEY", [] { return Int(20); }, [](VSPRITE& s) { return s.GetCanvasHeight() == 20; }, CASE::YES},
        {"CENTER_X", [] { return Int(10); }, [](VSPRITE&) { return true; }, CASE::YES},
        {"CENTER_Y", [] { return Int(10); }, [](VSPRITE&) { return true; }, CASE::YES},
        // Read at once: the file's size and tilt.
        {"VEC", [] { return Narrow("tilted.vec"); },
         [](VSPRITE& s) { return s.GetCanvasWidth() == 40 && s.GetShape().GetTilt() == 32768; }, CASE::NOT_JUDGED},
        {"SCALE", [] { return Double(0.5); }, [](VSPRITE&) { return true; }, CASE::YES},
        {"TILT", [] { return Double(0.25); }, [](VSPRITE& s) { return s.GetShape().GetTilt() == 16384; }, CASE::YES},
        {"ROTATEMODEL", [] { return Narrow("m3"); },
         [](VSPRITE& s) { return BoundOn(s, SpriteAtoms().rotate); }, CASE::NO},
        {"SCALEMODEL", [] { return Narrow("m5"); },
         [](VSPRITE& s) { return BoundOn(s, SpriteAtoms().scale); }, CASE::NO},
        {"TILTMODEL", [] { return Narrow("m5"); }, [](VSPRITE& s) { return BoundOn(s, SpriteAtoms().tilt); }, CASE::NO},
        // Turns the angles set after it the other way.
        {"OPPOSITE_ROTATE", [] { return VARIANT(); },
         [](VSPRITE& s) {
             // This check sets an angle itself, which may ask for a drawing. It does no harm
             // because the loop judges the redraw before it calls the check.
             Set(s, SpriteAtoms().rotate, Int(1024));
             return s.GetAngle() == -1024;
         },
         CASE::NO},
    };
    const PROPERTY_TABLE<VSPRITE>& table = VSPRITE::Properties();
    // The loop indexes the cases by table position, so unequal counts must stop the test here. A
    // new table entry needs its case at the same place in the list.
    ASSERT_EQ(std::size(cases), table.GetCount());
    for (size_t i = 0; i < table.GetCount(); ++i) {
        SCOPED_TRACE(table.At(i).name);
        EXPECT_STREQ(cases[i].name, table.At(i).name);
        // A new sprite for each entry keeps one value from affecting the next case.
        VSPRITE* sprite = AddVectorSprite("bar.vec");
        Place(*sprite);
        // The sprite must have no drawing pending here, or the flag read below could not be put
        // down to the value just set.
        ASSERT_FALSE(sprite->IsRenderNeeded());
        EXPECT_TRUE(Set(*sprite, table.AtomOf(i), cases[i].value()));
        if (cases[i].drawsAgain != CASE::NOT_JUDGED) {
            EXPECT_EQ(cases[i].drawsAgain == CASE::YES, sprite->IsRenderNeeded());
        }
        EXPECT_TRUE(cases[i].holds(*sprite));
        sprite->RemoveAllBindings();
    }
}

}  // namespace
}  // namespace vector_sprite_test
