// SPRITE over strips of solid-colour frames: fitting, cropping, alignment
// and rotation, phases and frame sequences, the bitmap by name and the
// image models, providers, opaque input and the interface queries; pixels
// probed on a frame buffer where the drawing is the point.
#include "tests/ui/elements/sprite/sprite_test_support.h"

#include "basic/base_atoms.h"
#include "basic/ptr_array.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/model_path.h"
#include "databind/multi_viewer.h"
#include "databind/slots.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_image.h"
#include "kvcore/interface/iicon_manager.h"
#include "tests/filesys/app_root_test_support.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/property_table.h"
#include "ui/elements/sprite/sprite_atoms.h"
#include "ui/elements/sprite/sprite_element.h"
#include "ui/elements/sprite/sprite_provider.h"
#include "ui/elements/text/text_atoms.h"
#include "ui/elements/text/text_element.h"
#include "ui/elements/ui_event.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace sprite_element_test {
namespace {

using namespace sprite_test;

// Drives a SPRITE through its properties, lays it out with Place, draws the layer, and then looks
// at single pixels or at the sprite's own numbers. The fixture supplies strips of coloured frames
// by name, and AddSprite puts new sprites into the canvas layer. Later tests replace the services
// a sprite asks: an icon table, an image provider, and a registry of models and commands. Pixel
// checks depend on the order of calls: set the property, then Place or SyncGraphicNode, then Draw.
constexpr uint16_t BLACK = 0x0000;
// Pixels have 16 bits: five for red at the top, six for green and five for blue, so full green is
// 0x07E0.
constexpr uint16_t RED = 0xF800;
constexpr uint16_t GREEN = 0x07E0;
constexpr uint16_t BLUE = 0x001F;
constexpr uint16_t WHITE = 0xFFFF;

// Shared ground of the sprite tests. The strips are registered before a test adds a sprite, since
// a bitmap name is looked up among them when the sprite loads it.
class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A strip gives the size of one frame and then one colour for each frame: "two" has frames
        // of 10 by 10, red at phase 0 and blue at phase 1.
        opener_.strips["wide"] = STRIP{100, 50, {RED}};
        opener_.strips["small"] = STRIP{20, 10, {GREEN}};
        opener_.strips["ramp"] = STRIP{100, 50, {WHITE}, true};
        opener_.strips["two"] = STRIP{10, 10, {RED, BLUE}};
        opener_.strips["four"] = STRIP{10, 10, {RED, GREEN, BLUE, WHITE}};
        // The last two values add a sequence called blink that shows frame B, which is index 1,
        // the blue one.
        opener_.strips["blink"] = STRIP{10, 10, {RED, BLUE}, false, "blink", "B"};
    }
    // A sprite at (x, y) in the layer (which holds its reference).
    SPRITE* AddSprite(int32_t x = 0, int32_t y = 0, const char* bitmap = nullptr) {
        // The new sprite is not released here, so the pointer returned is good only as long as the
        // layer keeps the sprite.
        auto* sprite = new SPRITE(&canvas_.Layer());
        canvas_.Layer().AddChild(sprite);
        sprite->SetPosition(x, y);
        // Setting the name does not load the bitmap yet; a sprite that was never placed waits for
        // its first Place.
        if (bitmap != nullptr) Set(*sprite, ATOM_EL_BMP, Narrow(bitmap));
        return sprite;
    }
    const SPRITE_ATOMS& atoms = SpriteAtoms();

    // Members are destroyed in reverse order: the canvas, whose layer holds the sprites, goes
    // first, while the opener and the screen still exist.
    element_test::RECORDING_SCREEN screen_;
    STRIP_OPENER opener_;
    LAYER_CANVAS canvas_{200, 120};
};

TEST_F(SpriteTest, FitModesScaleTheImageIntoTheRequestedBox) {
    // Zoom is counted in 1/1024, so 1024 is full size. For the 100 by 50 image in a 50 by 50 box
    // the smaller factor wins, min(0.5, 1) = 0.5, which is 512 and gives 50 by 25. Without aspect
    // each direction scales alone, 512 and 1024. The 20 by 10 image in 40 by 40 grows by min(2, 4)
    // = 2, which is 2048 and gives 40 by 20.
    struct CASE {
        const char* zoom;
        const char* bitmap;
        // A size of -1 stands for no request, so that case has no box to shrink into and keeps 100
        // by 50.
        int16_t w, h;
        int32_t zoomX, zoomY, width, height;
    } cases[] = {
        {"SHRINKVISIBLE", "wide", 50, 50, 512, 512, 50, 25},
        {"SHRINKVISIBLENOASPECT", "wide", 50, 50, 512, 1024, 50, 50},
        {"SHRINKVISIBLE", "wide", -1, -1, 1024, 1024, 100, 50},
        {"zoomvisible", "small", 40, 40, 2048, 2048, 40, 20},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.zoom);
        SPRITE* sprite = AddSprite(0, 0, c.bitmap);
        sprite->w = c.w;
        sprite->h = c.h;
        Set(*sprite, atoms.zoom, Narrow(c.zoom));
        Place(*sprite);
        EXPECT_EQ(sprite->zoomX, c.zoomX);
        EXPECT_EQ(sprite->zoomY, c.zoomY);
        EXPECT_EQ(sprite->contentW, c.width);
        EXPECT_EQ(sprite->contentH, c.height);
    }

    // A number switches both modes off; an unknown word changes nothing.
    SPRITE* sprite = AddSprite(0, 0, "wide");
    Set(*sprite, atoms.zoom, Narrow("SHRINKANDZOOMVISIBLE"));
    EXPECT_EQ(sprite->GetShrinkMode(), SPRITE::SHRINK_KEEP_ASPECT);
    EXPECT_TRUE(sprite->IsZoomToFit());
    Set(*sprite, atoms.zoom, Narrow("FILLVISIBLE"));
    EXPECT_EQ(sprite->GetShrinkMode(), SPRITE::SHRINK_KEEP_ASPECT);
    EXPECT_TRUE(sprite->IsZoomToFit());
    // The number is the scale itself, 0.5 * 1024 = 512, and zoomX holds it at once, without a
    // Place.
    Set(*sprite, atoms.zoom, Double(0.5));
    EXPECT_EQ(sprite->GetShrinkMode(), SPRITE::SHRINK_NONE);
    EXPECT_FALSE(sprite->IsZoomToFit());
    EXPECT_EQ(sprite->zoomX, 512);
    // The zoom stood at 512, so reading 1024 shows that the text did reset it and was not merely
    // ignored.
    Set(*sprite, atoms.zoom, Wide(u"2"));   // not a number: 1.0
    EXPECT_EQ(sprite->zoomY, 1024);
}

TEST_F(SpriteTest, ARequestedWidthBelowTheImageCropsItOnTheRight) {
    SPRITE* sprite = AddSprite(10, 10, "ramp");
    // No fit mode is set, so a width of 60 for an image of 100 crops it. The zoom stays 1024 and
    // the height, not requested, stays 50.
    sprite->w = 60;
    Place(*sprite);
    EXPECT_EQ(sprite->contentW, 60);
    EXPECT_EQ(sprite->contentH, 50);
    EXPECT_EQ(sprite->zoomX, 1024);
    canvas_.Draw(BLACK);
    // Pixels of the ramp hold their column plus one. Column 0 is therefore 1 and can be told from
    // the background, which is 0.
    EXPECT_EQ(canvas_.At(10, 20), 1);
    EXPECT_EQ(canvas_.At(10 + 59, 20), 60) << "column 59 shows image column 59, unscaled";
    EXPECT_EQ(canvas_.At(10 + 60, 20), BLACK) << "column 60 shows the background";

    // A wider request shows the whole image again.
    sprite->w = 100;
    Place(*sprite);
    canvas_.Draw(BLACK);
    EXPECT_EQ(canvas_.At(10 + 99, 20), 100);
}

TEST_F(SpriteTest, AlignmentWordsPlaceTheImageAroundTheElementsPoint) {
    SPRITE* sprite = AddSprite(150, 10, "wide");
    // The word is matched without regard to case and by its beginning only, so RIGHTxyz works like
    // RIGHT.
    for (const char* word : {"right", "RIGHT", "RIGHTxyz"}) {
        SCOPED_TRACE(word);
        // Reset first, so that each word has to set the alignment itself and cannot pass on what
        // the word before it left.
        Set(*sprite, ATOM_SP_BMPALIGN, Narrow("NONE"));
        Set(*sprite, ATOM_SP_BMPALIGN, Narrow(word));
        Place(*sprite);
        // X becomes the right edge: the image is 100 wide, so it moves by -100 and covers columns
        // 50 to 149.
        EXPECT_EQ(sprite->imageOffsetX, -100);
        canvas_.Draw(BLACK);
        EXPECT_EQ(canvas_.At(149, 20), RED) << "drawn left of X";
        EXPECT_EQ(canvas_.At(50, 20), RED);
        EXPECT_EQ(canvas_.At(150, 20), BLACK);
        EXPECT_EQ(canvas_.At(49, 20), BLACK);
        // The box that takes touches covers the image.
        EXPECT_TRUE(sprite->HitTest(149, 20));
        EXPECT_TRUE(sprite->HitTest(50, 20));
        EXPECT_FALSE(sprite->HitTest(150, 20));
        EXPECT_FALSE(sprite->HitTest(49, 20));
    }
    Set(*sprite, ATOM_SP_BMPVALIGN, Narrow("CENTER"));
    Place(*sprite);
    // Centred on Y: half of the height 50, upwards.
    EXPECT_EQ(sprite->imageOffsetY, -25);
    Set(*sprite, ATOM_SP_BMPALIGN, Narrow("NONE"));
    Set(*sprite, ATOM_SP_BMPVALIGN, Narrow("none"));
    // NONE removes the bit that says an alignment was given together with the direction, in either
    // case of letters, so no flag is left.
    EXPECT_EQ(sprite->GetSpriteFlags(), 0u);

    // Rotated: the sizes exchange, the offsets stay 0 and the node is placed
    // by its centre.
    SPRITE* turned = AddSprite(20, 30, "wide");
    Set(*turned, ATOM_SP_BMPALIGN, Narrow("RIGHT"));
    // The exchange of sizes is not limited to quarter turns. At 45 degrees the content is 50 by
    // 100 as well, not a box computed from the angle.
    for (double angle : {90.0, 45.0}) {
        SCOPED_TRACE(angle);
        Set(*turned, atoms.rotate, Double(angle));
        // Rotation is kept in degrees with 16 fraction bits: 90 * 65536 = 5898240.
        EXPECT_EQ(turned->rotation, int32_t(angle * 65536));
        Place(*turned);
        EXPECT_EQ(turned->contentW, 50);
        EXPECT_EQ(turned->contentH, 100);
        EXPECT_EQ(turned->imageOffsetX, 0);
        EXPECT_EQ(turned->imageOffsetY, 0);
        // The centre comes from the unturned image, half of 100 across and half of 50 down, not
        // from the exchanged content sizes.
        EXPECT_EQ(turned->GetNode()->GetX(), 20 + 50);
        EXPECT_EQ(turned->GetNode()->GetY(), 30 + 25);
    }
}

TEST_F(SpriteTest, PhasesPickFramesAndWrapAtTheStripsEnds) {
    // Y gives 1 and N gives 0, in capitals only. Other text is searched for its first number: what
    // stands before it is skipped, a blank inside does not end it ("1 2" is 12), and another
    // character does (a tab and "7x9" give 7). Text without a digit gives 0.
    struct CASE {
        const char16_t* text;
        int32_t phase;
    } cases[] = {{u"Y", 1}, {u"N", 0}, {u"ab-12", -12}, {u"1 2", 12}, {u"xyz", 0}, {u"\t7x9", 7}, {u"y", 0}};
    SPRITE* sprite = AddSprite();
    for (const CASE& c : cases) {
        // No case expects 5, so a text that left the phase alone would be noticed.
        sprite->SetPhase(5);
        Set(*sprite, ATOM_EL_PHASE, Wide(c.text));
        EXPECT_EQ(sprite->phase, c.phase) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    EXPECT_NE(sprite->GetDisplay() & COMMON::OWN_PHASE, 0u);
    // The output is written only on success: 99 survives a text without digits, so a caller can
    // keep a default there.
    int32_t parsed = 99;
    EXPECT_FALSE(ParseWideInt(u"xyz", 3, &parsed));
    EXPECT_EQ(parsed, 99);
    // The x after the first minus keeps that sign from counting. The second minus, the blanks and
    // the digits 4 and 2 make -42, and the third minus ends the number.
    EXPECT_TRUE(ParseWideInt(u"-x- 4 2-5", 9, &parsed));
    EXPECT_EQ(parsed, -42);

    Set(*sprite, atoms.boolPhase, Int(1));
    EXPECT_EQ(sprite->phase, 1);
    Set(*sprite, atoms.boolPhase, Int(0));
    EXPECT_EQ(sprite->phase, 0);
    // Without a bitmap the strip has one frame.
    CALL_ARGS frame;
    // With a single frame, stepping forward or back wraps onto frame 0 again.
    EXPECT_EQ(sprite->CallMethod(atoms.nextPhase, frame), 0);
    EXPECT_EQ(sprite->phase, 0);
    EXPECT_EQ(sprite->CallMethod(atoms.prevPhase, frame), 0);
    EXPECT_EQ(sprite->phase, 0);

    // Only the frame's place changes: the element is marked for layout.
    SPRITE* two = AddSprite(20, 20, "two");
    Place(*two);
    two->ClearStateBits(COMMON::DIRTY | COMMON::LAYOUT_DIRTY);
    Set(*two, ATOM_EL_PHASE, Int(1));
    EXPECT_EQ(two->GetState() & COMMON::DIRTY, 0u);
    EXPECT_NE(two->GetState() & COMMON::LAYOUT_DIRTY, 0u);
    // SyncGraphicNode is enough to carry the new phase to the node; no second Place is needed
    // before the blue frame is drawn.
    two->SyncGraphicNode();
    canvas_.Draw(BLACK);
    EXPECT_EQ(canvas_.At(25, 25), BLUE);

    SPRITE* four = AddSprite(40, 40, "four");
    Place(*four);
    // The strip has frames 0 to 3: the step after 3 is 0, and the step back from 0 is 3.
    four->SetPhase(3);
    four->CallMethod(atoms.nextPhase, frame);
    EXPECT_EQ(four->phase, 0);
    four->CallMethod(atoms.prevPhase, frame);
    EXPECT_EQ(four->phase, 3);
    // The value property is another way to the phase, so generic code can set it without knowing
    // PHASE.
    Set(*four, ATOM_VALUE, Int(2));
    EXPECT_EQ(four->phase, 2);

    // A frame taller than the bitmap (a description may say so) is one
    // frame, not a division by zero.
    four->GetBitmapNode()->SetFrameHeight(100);
    // Four frames of 10 make a bitmap 40 high, and 40 / 100 gives no whole frame. The steps below
    // are meaningful only with this count of 0, hence an ASSERT.
    ASSERT_EQ(four->GetBitmapNode()->GetFrameCount(), 0);
    four->CallMethod(atoms.nextPhase, frame);
    EXPECT_EQ(four->phase, 0);
    four->CallMethod(atoms.prevPhase, frame);
    EXPECT_EQ(four->phase, 0);
}

// Counts the changes of the models it watches.
class COUNTING_VIEWER : public MULTI_VIEWER {
public:
    void Update() override { ++updates; }
    int32_t updates = 0;
};

TEST_F(SpriteTest, TheBitmapLoadsByNameAndPublishesItsSize) {
    SPRITE* sprite = AddSprite();
    Set(*sprite, ATOM_EL_BMP, Narrow(""));
    EXPECT_EQ(Get(*sprite, ATOM_EL_BMP), "nil");
    EXPECT_EQ(sprite->GetBitmapNode(), nullptr);

    // Not loaded before the first placement: no size yet.
    Set(*sprite, ATOM_EL_BMP, Narrow("wide"));
    EXPECT_EQ(Get(*sprite, ATOM_EL_BMP), "text wide");
    EXPECT_EQ(Get(*sprite, atoms.sizeX), "nil");
    EXPECT_EQ(Get(*sprite, atoms.sizeY), "nil");
    VARIANT model;
    sprite->GetProperty(atoms.imageWModel, model);
    ASSERT_EQ(model.GetType(), VT_MODEL);
    COUNTING_VIEWER viewer;
    // The viewer has to be watching before the first Place, because that is when the size is
    // published.
    viewer.Watch(model.GetModel());
    Place(*sprite);
    EXPECT_EQ(Get(*sprite, atoms.sizeX), "int 100");
    EXPECT_EQ(Get(*sprite, atoms.sizeY), "int 50");
    EXPECT_EQ(Get(*sprite, atoms.imageW), "int 100");
    EXPECT_EQ(Get(*sprite, atoms.imageH), "int 50");
    // Width and height both change, but only the width model is watched, so one update is counted.
    EXPECT_EQ(viewer.updates, 1);
    Set(*sprite, atoms.imageW, Int(7));   // read only
    EXPECT_EQ(Get(*sprite, atoms.imageW), "int 100");

    // The same name again keeps the node and loads nothing; the same size
    // again tells the viewers nothing.
    const int32_t opened = opener_.opened;
    // The node is remembered to compare addresses: setting the same name, this time as wide text,
    // must not replace it.
    LAYER_SPRITE* node = sprite->GetBitmapNode();
    Set(*sprite, ATOM_EL_BMP, Wide(u"wide"));
    EXPECT_EQ(sprite->GetBitmapNode(), node);
    EXPECT_EQ(opener_.opened, opened);
    sprite->Invalidate();
    Place(*sprite);
    EXPECT_EQ(viewer.updates, 1);
    Set(*sprite, ATOM_EL_BMP, Narrow("small"));
    EXPECT_EQ(opener_.opened, opened + 1) << "loaded at once once the element is placed";
    Place(*sprite);
    EXPECT_EQ(viewer.updates, 2);
    EXPECT_EQ(Get(*sprite, atoms.imageW), "int 20");

    // A name that does not load: no size, nothing drawn, the models keep
    // their values.
    Set(*sprite, ATOM_EL_BMP, Narrow("missing"));
    Place(*sprite);
    // The two answers have different sources. SIZEX asks the bitmap present now and is nil without
    // one, while IMAGE_W reads the model, which still holds the 20 of the last bitmap that loaded.
    EXPECT_EQ(Get(*sprite, atoms.sizeX), "nil");
    EXPECT_EQ(Get(*sprite, atoms.imageW), "int 20");
    canvas_.Draw(BLACK);
    EXPECT_EQ(canvas_.CountNot(BLACK), 0);

    Set(*sprite, ATOM_EL_BMP, Narrow(""));
    EXPECT_EQ(Get(*sprite, ATOM_EL_BMP), "nil");
    // The model belongs to the sprite, which lives on in the layer after this function returns,
    // while the viewer is a local. The watch has to end first.
    viewer.RemoveModel(model.GetModel());
}

TEST_F(SpriteTest, AFrameSequenceOwnsTheFrameUntilItIsStopped) {
    int32_t done = 0;
    // Counts calls of the object itself and passes other members to the base. The count is written
    // through a pointer to the test's local, so it can be read without touching the handler.
    struct HANDLER : DYNAMIC_OBJECT {
        explicit HANDLER(int32_t* calls) : DYNAMIC_OBJECT(0), calls_(calls) {}
        int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override {
            if (member != MEMBER_CALL) return DYNAMIC_OBJECT::CallMethod(member, frame);
            ++*calls_;
            return 0;
        }
        int32_t* calls_;
    };
    SPRITE* sprite = AddSprite(10, 10);
    auto* handler = new HANDLER(&done);
    VARIANT handlerValue = Object(handler);
    sprite->SetAttr(atoms.onAnimDone, handlerValue);
    // The value and the test each give back their reference. From here on the sprite's attribute
    // is what keeps the handler alive.
    handlerValue.Clear();
    handler->Release();

    // Named before the bitmap: kept, and started at the first load.
    Set(*sprite, ATOM_TX_ANIMATE, Narrow("blink"));
    // Running means that a sequence has been asked for, so it is already true while there is no
    // bitmap to play it on.
    EXPECT_TRUE(sprite->IsAnimationRunning());
    EXPECT_STREQ(sprite->GetAnimationName().GetText(), "blink");
    Set(*sprite, ATOM_EL_BMP, Narrow("blink"));
    Place(*sprite);
    LAYER_SPRITE* node = sprite->GetBitmapNode();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetAnimationState(), nullptr);
    EXPECT_GE(node->GetAnimationState()->current, 0);
    EXPECT_EQ(node->GetFrameIndex(), 1) << "the sequence shows frame B";
    sprite->SyncGraphicNode();
    EXPECT_EQ(node->GetFrameIndex(), 1) << "PHASE 0 does not take the frame back";

    // This step reaches the end of the one-frame sequence and calls the handler. The sequence
    // still counts as running afterwards, but the next step must not report the end a second time.
    sprite->Animate(5);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(sprite->IsAnimationRunning());
    sprite->Animate(5);
    EXPECT_EQ(done, 1);

    CALL_ARGS frame;
    EXPECT_EQ(sprite->CallMethod(atoms.stopAnim, frame), 0);
    EXPECT_FALSE(sprite->IsAnimationRunning());
    // The same call that left the frame alone above now puts PHASE, still 0, back on the node,
    // because no sequence owns the frame any more.
    sprite->SyncGraphicNode();
    EXPECT_EQ(node->GetFrameIndex(), 0);
}

// Icon 0: variant 0 {"two", phase 1}, variant 1 {"four", phase 3}; no
// other icon.
class ICON_TABLE : public IICON_MANAGER {
public:
    ICON_TABLE() {
        entries[0].file = CSTRING::ConstructCopy("two");
        entries[0].phase = 1;
        entries[1].file = CSTRING::ConstructCopy("four");
        entries[1].phase = 3;
    }
    // Apart from GetIconEntry the interface only answers that nothing was found: -1, null, false
    // or an empty name. A lookup by name or group therefore never reaches the two entries.
    int32_t GetIconIndex(const CSTRING&) override { return -1; }
    int32_t GetIconIndexRaw(const char*) override { return -1; }
    int32_t GetIconIndexExact(const CSTRING&) override { return -1; }
    CSTRING GetIconName(int32_t) override { return CSTRING(); }
    WSTRING GetIconText(int32_t) override { return WSTRING(); }
    const ICON_ENTRY* GetIconEntryByGroup(const WSTRING&, const WSTRING&, int32_t) override { return nullptr; }
    const ICON_ENTRY* GetIconEntryByName(const CSTRING&, int32_t) override { return nullptr; }
    // A variant other than 1 falls back to entry 0. The pointer leads into this object and is good
    // only as long as the table lives.
    const ICON_ENTRY* GetIconEntry(int32_t index, int32_t variant) override {
        if (index != 0) return nullptr;
        return &entries[variant == 1 ? 1 : 0];
    }
    bool GetIconEntries(int32_t, std::vector<ICON_ENTRY>&) override { return false; }
    int32_t RegisterIconByGroup(const WSTRING&, const WSTRING&, const ICON_ENTRY*, int32_t) override { return -1; }
    int32_t RegisterIcon(const CSTRING&, const ICON_ENTRY*, int32_t) override { return -1; }
    int32_t FindOrAddIconWithPhase(const WSTRING&, int32_t) override { return -1; }
    int32_t FindOrAddIconWithPhase(const CSTRING&, int32_t) override { return -1; }
    int32_t GetIconIndexByGroup(const WSTRING&, const WSTRING&) override { return -1; }
    int32_t GetIconIndexWide(const WSTRING&) override { return -1; }
    int32_t GetIconIndexByExactName(const CSTRING&) override { return -1; }
    WSTRING GetIconNamePart(int32_t) override { return WSTRING(); }
    WSTRING GetIconGroupPart(int32_t) override { return WSTRING(); }
    WSTRING GetIconNameWide(int32_t) override { return WSTRING(); }

    ICON_ENTRY entries[2];
};

// Makes the icon table when the service is created; the test registers this factory under the name
// of IICON_MANAGER.
class ICON_TABLE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new ICON_TABLE(); }
};

// Kept at namespace scope because the registered entry holds its address, which must stay valid
// for as long as the application root may use it.
ICON_TABLE_FACTORY g_iconsFactory;

// Answers "value" with its number.
class INDEX_OBJECT : public DYNAMIC_OBJECT {
public:
    explicit INDEX_OBJECT(int32_t value) : DYNAMIC_OBJECT(0), value_(value) {}
    bool GetProperty(uint32_t member, VARIANT& out) override {
        if (member != ATOM_VALUE) return DYNAMIC_OBJECT::GetProperty(member, out);
        out.SetInt(value_);
        return true;
    }

private:
    int32_t value_;
};

TEST_F(SpriteTest, AnIconSetsTheBitmapAndPhaseAndAnUnknownOneClearsTheBitmap) {
    filesys_test::APP_ROOT app;
    const IMPL_ENTRY entry{&g_iconsFactory, &IICON_MANAGER::NAME(), "ICON_TABLE", 0};
    // Has to come before ICONID is set: the sprite looks the icon up within that call, and its
    // bitmap name is read right after.
    app.Register(&entry, 1);
    SPRITE* sprite = AddSprite();
    Set(*sprite, ATOM_SP_ICONID, Int(0));
    EXPECT_EQ(sprite->GetIconId(), 0);
    EXPECT_EQ(Get(*sprite, ATOM_EL_BMP), "text two");
    EXPECT_EQ(sprite->phase, 1);

    // The index object picks the icon's variant.
    auto* index = new INDEX_OBJECT(1);
    // Setting the index object alone repeats the lookup for the icon already chosen: icon 0 with
    // variant 1 is "four" with phase 3.
    Set(*sprite, ATOM_SP_ICONINDEX, Object(index));
    index->Release();
    EXPECT_EQ(Get(*sprite, ATOM_EL_BMP), "text four");
    EXPECT_EQ(sprite->phase, 3);

    Set(*sprite, ATOM_SP_ICONID, Int(7));
    EXPECT_EQ(Get(*sprite, ATOM_EL_BMP), "nil");
    EXPECT_EQ(sprite->phase, 3) << "an unknown icon leaves PHASE";
    // Text is not converted to an icon number: "0" gives -1, which means no icon, although icon 0
    // exists.
    Set(*sprite, ATOM_SP_ICONID, Narrow("0"));
    EXPECT_EQ(sprite->GetIconId(), -1);
    EXPECT_EQ(Get(*sprite, ATOM_EL_BMP), "nil");
}

// Returns the image it is given to return; keeps the sprite's node when
// asked to.
class PROVIDER_DOUBLE : public ISPRITE_PROVIDER {
public:
    PROVIDER_DOUBLE() : ISPRITE_PROVIDER(0) {}
    std::unique_ptr<LAYER_SPRITE> GetImage(int32_t width, int32_t height, std::unique_ptr<LAYER_SPRITE>& current,
                                           bool* keep) override {
        ++asked;
        askedW = width;
        askedH = height;
        // Moving the node out makes the provider its owner, and the flag tells the sprite so. The
        // flag is not touched otherwise, so it has to arrive as false.
        if (keepCurrent && current != nullptr) {
            kept = std::move(current);
            *keep = true;
        }
        if (colour < 0) return nullptr;
        auto image = std::make_unique<LAYER_SPRITE>(true);
        image->CreateRectangle(30, 20, true, uint16_t(colour), false, 0);
        image->SetFlags(LAYER_SPRITE::FLAG_ALIGN_CENTRE_X);
        // Only an address to compare with. The caller owns the image once it is returned, so this
        // pointer must not be followed later.
        returned = image.get();
        return image;
    }
    void ReleaseImages() override { ++released; }

    // Wider than a pixel so that -1 can mean no image while 0 to 0xFFFF remain usable colours.
    int32_t colour = -1;
    bool keepCurrent = false;
    int32_t asked = 0, askedW = 0, askedH = 0, released = 0;
    LAYER_SPRITE* returned = nullptr;
    // Owns the node taken from the sprite, so its address can still be compared after the sprite
    // shows another one.
    std::unique_ptr<LAYER_SPRITE> kept;
};

TEST_F(SpriteTest, AProvidersImageIsShownAsACopy) {
    SPRITE* sprite = AddSprite(10, 10);
    sprite->w = 30;
    sprite->h = -4;
    auto* provider = new PROVIDER_DOUBLE();
    Set(*sprite, atoms.provider, Object(provider));
    // The sprite takes the object because it answers the provider query; the text element set at
    // the end does not, and is refused.
    EXPECT_EQ(sprite->GetProvider(), provider);

    // None: the requested size, negatives made 0, nothing drawn.
    Place(*sprite);
    EXPECT_EQ(provider->asked, 1);
    EXPECT_EQ(provider->askedW, 30);
    EXPECT_EQ(sprite->GetNode(), nullptr);
    EXPECT_EQ(sprite->contentW, 30);
    EXPECT_EQ(sprite->contentH, 0);
    canvas_.Draw(BLACK);
    EXPECT_EQ(canvas_.CountNot(BLACK), 0);

    // An image: a copy, drawn with the provider's flags.
    provider->colour = GREEN;
    Place(*sprite);
    LAYER_SPRITE* shown = sprite->GetNode();
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, provider->returned);
    EXPECT_NE(shown->GetFlags() & LAYER_SPRITE::FLAG_ALIGN_CENTRE_X, 0u);
    EXPECT_EQ(sprite->contentW, 30);
    // Half of the width 30. With the sprite at X 10 the image covers columns -5 to 24, which is
    // why 24 is green and 25 is background.
    EXPECT_EQ(sprite->imageOffsetX, -15) << "centred by the provider's flags";
    canvas_.Draw(BLACK);
    EXPECT_EQ(canvas_.At(0, 15), GREEN);
    EXPECT_EQ(canvas_.At(24, 15), GREEN);
    EXPECT_EQ(canvas_.At(25, 15), BLACK);

    // A node shown stays while the provider does not keep it.
    provider->colour = BLUE;
    Place(*sprite);
    EXPECT_EQ(sprite->GetNode(), shown);
    // Kept by the provider: not deleted, and the new image is shown.
    provider->keepCurrent = true;
    Place(*sprite);
    EXPECT_EQ(provider->kept.get(), shown);
    EXPECT_NE(sprite->GetNode(), shown);
    canvas_.Draw(BLACK);
    EXPECT_EQ(canvas_.At(15, 15), BLUE);
    // Of the 30 columns, five lie left of the canvas, so 25 columns of 20 rows remain. A leftover
    // of the old copy would raise the count only where it is not covered.
    EXPECT_EQ(canvas_.CountNot(BLACK), 25 * 20) << "the old copy is no longer drawn";

    // A visible sprite asks again on its frame step; dropping lets the
    // provider drop its images.
    sprite->ClearStateBits(COMMON::DIRTY);
    sprite->Animate(1);
    EXPECT_NE(sprite->GetState() & COMMON::DIRTY, 0u);
    sprite->DropRendered();
    EXPECT_EQ(provider->released, 1);

    // Not a provider: the present one stays.
    auto* text = new TEXT(&canvas_.Layer());
    Set(*sprite, atoms.provider, Object(text));
    text->Release();
    EXPECT_EQ(sprite->GetProvider(), provider);
    // The test held on to its own reference until now because the checks above read the provider's
    // counters.
    provider->Release();
}

// A command model that records its arguments as text.
class RECORDING_COMMAND : public CALL_FUNCTOR {
public:
    explicit RECORDING_COMMAND(std::vector<std::string>* calls) : calls_(calls) {}
    // Accepts up to eight arguments and requires none, so the calls below with one, two and four
    // arguments all get through.
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 8;
        *requiredCount = 0;
    }
    int32_t Invoke(CALL_ARGS& args) override {
        std::string call;
        for (int32_t i = 0; i < args.count; ++i) {
            VARIANT value;
            args.GetValue(i, value);
            // Objects are told apart by address: target is the sprite of the test, so [sprite]
            // stands for that very object and not just for some sprite.
            if (value.GetType() == VT_OBJECT) {
                call += value.GetObject() == target ? "[sprite]" : "[object]";
            } else {
                call += std::string("[") + (value.GetType() == VT_TEXT ? value.GetText() : "?") + "]";
            }
            // Cleared only after the text was copied into the record, since GetText points into
            // the value.
            value.Clear();
        }
        calls_->push_back(call);
        return 0;
    }
    int32_t GetArgType(int32_t) override { return 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

    DYNAMIC_OBJECT* target = nullptr;

private:
    std::vector<std::string>* calls_;
};

// The fixture is itself the model registry while a test runs, so a path set on a sprite comes back
// to GetModel below. It knows the command "cmd" under kind 1 and the number "angle" under kind 3,
// and answers null to the rest.
class SpriteCommandTest : public SpriteTest, public MODEL_PATH_REGISTRY {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        auto functor = std::make_unique<RECORDING_COMMAND>(&calls_);
        // Taken before the functor is moved into the model. The model owns it from then on, and
        // this pointer serves only to set the target.
        recorder_ = functor.get();
        command_ = std::make_unique<CALL_MODEL>(std::move(functor));
        previous_ = SetModelPathRegistry(this);
    }
    void TearDown() override {
        // The registry in use is this fixture, so the previous one must return before the fixture
        // is destroyed.
        SetModelPathRegistry(previous_);
        SpriteTest::TearDown();
    }
    bool IsAvailable() override { return true; }
    bool ModelExists(int32_t kind, const char* path, int32_t length) override {
        return GetModel(kind, path, length) != nullptr;
    }
    IMODEL* GetModel(int32_t kind, const char* path, int32_t length) override {
        // A negative length means that the path ends in a null; otherwise the length decides and
        // no terminator is needed.
        const std::string name(path, size_t(length < 0 ? std::strlen(path) : size_t(length)));
        if (kind == 1 && name == "cmd") return command_.get();
        if (kind == 3 && name == "angle") return &angle_;
        return nullptr;
    }

    // Declared before command_, whose recorder writes here through a pointer, so it is also
    // destroyed after it.
    std::vector<std::string> calls_;
    RECORDING_COMMAND* recorder_ = nullptr;
    std::unique_ptr<CALL_MODEL> command_;
    INT_VALUE_MODEL angle_;
    MODEL_PATH_REGISTRY* previous_ = nullptr;
};

TEST_F(SpriteCommandTest, AttachingByCommandCallsItWithTheSpriteAndTheListedTexts) {
    SPRITE* sprite = AddSprite();
    recorder_->target = sprite;
    // The sprite is passed first, then the pieces between the commas. A blank piece is kept as it
    // is, so "a, ,b" gives [a][ ][b]; an empty piece is dropped, so ",x,," gives [x] alone.
    Set(*sprite, atoms.attachProvider, Narrow("cmd(a, ,b)"));
    Set(*sprite, atoms.attachProvider, Narrow("cmd"));
    Set(*sprite, atoms.attachProvider, Narrow("cmd(,x,,)"));
    Set(*sprite, atoms.attachProvider, Narrow("nothing(a)"));
    // Four values were set but three calls made: "nothing" names no command and is passed over. An
    // ASSERT, because the lines below index the record.
    ASSERT_EQ(calls_.size(), 3u);
    EXPECT_EQ(calls_[0], "[sprite][a][ ][b]");
    EXPECT_EQ(calls_[1], "[sprite]");
    EXPECT_EQ(calls_[2], "[sprite][x]");

    // The model properties follow their models.
    angle_.Set(90 * 65536);
    Set(*sprite, atoms.rotateModel, Narrow("angle"));
    // Subscribing brings in the value the model already has, 90 degrees; the change to 180 then
    // arrives without another call.
    sprite->SubscribeBindings();
    EXPECT_EQ(sprite->rotation, 90 * 65536);
    angle_.Set(180 * 65536);
    EXPECT_EQ(sprite->rotation, 180 * 65536);
    // A path that finds no model still ends the old binding: the change to 0 does not arrive and
    // the last rotation stays.
    Set(*sprite, atoms.rotateModel, Narrow("nowhere"));
    angle_.Set(0);
    EXPECT_EQ(sprite->rotation, 180 * 65536);
    sprite->RemoveAllBindings();
}

// Models "m<kind>" of every kind, so that a binding shows the kind asked.
class SpriteTableTest : public SpriteCommandTest {
protected:
    // The number in the name must equal the kind asked for. BMPMODEL is given "m7", so it gets
    // bound only if its lookup asks for kind 7.
    IMODEL* GetModel(int32_t kind, const char* path, int32_t length) override {
        const std::string name(path, size_t(length < 0 ? std::strlen(path) : size_t(length)));
        // One number model serves all kinds, since the table test looks only at whether a binding
        // exists, not at what it delivers.
        if (name == "m" + std::to_string(kind)) return &angle_;
        return SpriteCommandTest::GetModel(kind, path, length);
    }
};

// Looks under the property that the model drives, not under the model property: BOOLMODEL is found
// at BOOL_PHASE. Having no bindings object at all counts as not bound.
bool BoundOn(SPRITE& sprite, uint32_t atom) {
    PROPERTY_BINDINGS* bindings = FindPropertyBindings();
    return bindings != nullptr && bindings->Find(&sprite, atom) != nullptr;
}

// Every entry of the table, in its order: the value set, then what the
// sprite shows of it. The commands run are passed along for the provider
// attached by command.
TEST_F(SpriteTableTest, EveryTableEntryTakesItsValue) {
    using CALLS = std::vector<std::string>;
    // The value is a function, so it is made only when its entry runs; null means that nothing is
    // set and only the answer is checked. The lambdas capture nothing, as function pointers
    // require, and so reach the atoms through SpriteAtoms. ROTATE with 1.5 must give 1.5 * 65536 =
    // 98304, written as 3 * 32768.
    const struct CASE {
        const char* name;
        VARIANT (*value)();
        bool (*holds)(SPRITE&, const CALLS&);
    } cases[] = {
        {"BMPALIGN", [] { return Narrow("right"); },
         [](SPRITE& s, const CALLS&) {
             return (s.GetSpriteFlags() & (SPRITE::HALIGN_GIVEN | SPRITE::ALIGN_RIGHT)) ==
                    (SPRITE::HALIGN_GIVEN | SPRITE::ALIGN_RIGHT);
         }},
        {"BMPVALIGN", [] { return Narrow("bottom"); },
         [](SPRITE& s, const CALLS&) {
             return (s.GetSpriteFlags() & (SPRITE::VALIGN_GIVEN | SPRITE::ALIGN_BOTTOM)) ==
                    (SPRITE::VALIGN_GIVEN | SPRITE::ALIGN_BOTTOM);
         }},
        // Read only: taken and dropped.
        {"IMAGE_W", [] { return Int(7); },
         [](SPRITE& s, const CALLS&) { return Get(s, SpriteAtoms().imageW) == "int 0"; }},
        {"IMAGE_H", [] { return Int(7); },
         [](SPRITE& s, const CALLS&) { return Get(s, SpriteAtoms().imageH) == "int 0"; }},
        {"IMAGE_W_MODEL", nullptr,
         [](SPRITE& s, const CALLS&) {
             // The address is compared, because the property has to hand out the sprite's own
             // model; a viewer of a copy would miss later changes.
             VARIANT out;
             return s.GetProperty(SpriteAtoms().imageWModel, out) && out.GetType() == VT_MODEL &&
                    out.GetModel() == &s.GetImageWidthModel();
         }},
        {"IMAGE_H_MODEL", nullptr,
         [](SPRITE& s, const CALLS&) {
             VARIANT out;
             return s.GetProperty(SpriteAtoms().imageHModel, out) && out.GetType() == VT_MODEL &&
                    out.GetModel() == &s.GetImageHeightModel();
         }},
        {"value", [] { return Int(1); }, [](SPRITE& s, const CALLS&) { return s.phase == 1; }},
        {"PHASE", [] { return Wide(u"Y"); },
         [](SPRITE& s, const CALLS&) { return s.phase == 1 && (s.GetDisplay() & COMMON::OWN_PHASE) != 0; }},
        {"BOOL_PHASE", [] { return Int(5); }, [](SPRITE& s, const CALLS&) { return s.phase == 1; }},
        {"ZOOM", [] { return Double(0.5); }, [](SPRITE& s, const CALLS&) { return s.zoomX == 512 && s.zoomY == 512; }},
        {"ROTATE", [] { return Double(1.5); }, [](SPRITE& s, const CALLS&) { return s.rotation == 3 * 32768; }},
        {"ANIMATE", [] { return Narrow("blink"); },
         [](SPRITE& s, const CALLS&) {
             return s.IsAnimationRunning() && std::string(s.GetAnimationName().GetText()) == "blink";
         }},
        {"SHRINKTOSIZE", [] { return VARIANT(); },
         [](SPRITE& s, const CALLS&) { return s.GetShrinkMode() == SPRITE::SHRINK_KEEP_ASPECT; }},
        {"ZOOMTOSIZE", [] { return VARIANT(); }, [](SPRITE& s, const CALLS&) { return s.IsZoomToFit(); }},
        {"OPAQUE", [] { return Int(1); }, [](SPRITE& s, const CALLS&) { return s.IsOpaque(); }},
        {"BMP", [] { return Wide(u"wide"); },
         [](SPRITE& s, const CALLS&) { return Get(s, ATOM_EL_BMP) == "text wide"; }},
        // No bitmap drawn yet: no size.
        {"SIZEX", nullptr, [](SPRITE& s, const CALLS&) { return Get(s, SpriteAtoms().sizeX) == "nil"; }},
        {"SIZEY", nullptr, [](SPRITE& s, const CALLS&) { return Get(s, SpriteAtoms().sizeY) == "nil"; }},
        // Not an index object: none kept, no icon looked up.
        {"ICONINDEX", [] { return Int(3); }, [](SPRITE& s, const CALLS&) { return s.GetBitmapNode() == nullptr; }},
        {"ICONID", [] { return Narrow("5"); }, [](SPRITE& s, const CALLS&) { return s.GetIconId() == -1; }},
        {"BOOLMODEL", [] { return Narrow("m2"); },
         [](SPRITE& s, const CALLS&) { return BoundOn(s, SpriteAtoms().boolPhase); }},
        {"ROTATEMODEL", [] { return Narrow("m3"); },
         [](SPRITE& s, const CALLS&) { return BoundOn(s, SpriteAtoms().rotate); }},
        {"ZOOMMODEL", [] { return Narrow("m3"); },
         [](SPRITE& s, const CALLS&) { return BoundOn(s, SpriteAtoms().zoom); }},
        {"PHASEMODEL", [] { return Narrow("m3"); }, [](SPRITE& s, const CALLS&) { return BoundOn(s, ATOM_EL_PHASE); }},
        {"ICONMODEL", [] { return Narrow("m3"); }, [](SPRITE& s, const CALLS&) { return BoundOn(s, ATOM_SP_ICONID); }},
        {"BMPMODEL", [] { return Narrow("m7"); }, [](SPRITE& s, const CALLS&) { return BoundOn(s, ATOM_EL_BMP); }},
        {"ATTACH_SPRITE_PROVIDER", [] { return Narrow("cmd(a)"); },
         [](SPRITE&, const CALLS& calls) { return calls.size() == 1 && calls[0] == "[sprite][a]"; }},
        // The provider is made with one reference, its own: given back here.
        {"SPRITE_PROVIDER",
         [] {
             auto* provider = new PROVIDER_DOUBLE();
             VARIANT value = Object(provider);
             provider->Release();
             return value;
         },
         [](SPRITE& s, const CALLS&) {
             VARIANT out;
             const bool same = s.GetProperty(SpriteAtoms().provider, out) && out.GetType() == VT_OBJECT &&
                               out.GetObject() == s.GetProvider() && s.GetProvider() != nullptr;
             // The value read holds a reference to the provider, so it is cleared once the
             // comparison is done.
             out.Clear();
             return same;
         }},
    };
    const PROPERTY_TABLE<SPRITE>& table = SPRITE::Properties();
    // The loop uses the table's index for the cases too, so a longer table would run past their
    // end. A new property needs a case at the same position, which the name check in the loop
    // enforces.
    ASSERT_EQ(std::size(cases), table.GetCount());
    for (size_t i = 0; i < table.GetCount(); ++i) {
        SCOPED_TRACE(table.At(i).name);
        EXPECT_STREQ(cases[i].name, table.At(i).name);
        // Zero means that the entry states no id and the atom table chooses one, so there is
        // nothing to compare.
        if (table.At(i).fixedId != 0) {
            EXPECT_EQ(table.At(i).fixedId, table.AtomOf(i)) << "the UI language's id";
        }
        // A new sprite for each entry, so that a state left by an earlier value cannot satisfy a
        // later check.
        SPRITE* sprite = AddSprite();
        recorder_->target = sprite;
        // Emptied for each entry, because the command case expects exactly one call.
        calls_.clear();
        if (cases[i].value != nullptr) {
            EXPECT_TRUE(Set(*sprite, table.AtomOf(i), cases[i].value()));
        }
        EXPECT_TRUE(cases[i].holds(*sprite, calls_));
        // The models are members of this fixture and are destroyed before the base fixture's
        // canvas, whose layer still holds the sprites. The bindings must be gone by then.
        sprite->RemoveAllBindings();
    }
}

TEST_F(SpriteTest, AnOpaqueSpriteTakesPressesAndDragsAtTheTarget) {
    SPRITE* sprite = AddSprite(0, 0, "wide");
    // OPAQUE takes the press, the drag over the sprite and the start of a drag. Release and move
    // pass through even when it is set.
    struct CASE {
        uint32_t type;
        uint32_t flags;
        bool opaqueWants;
    } cases[] = {
        {UI_EVENT_PRESS, UI_EVENT::POINTER_FLAGS, true},
        {UI_EVENT_DRAGOVER, UI_EVENT::POINTER_FLAGS | UI_EVENT::CLASS_DRAG, true},
        {UI_EVENT_DRAGSTART, UI_EVENT::POINTER_FLAGS | UI_EVENT::CLASS_DRAG, true},
        {UI_EVENT_RELEASE, UI_EVENT::POINTER_FLAGS, false},
        {UI_EVENT_MOVE, UI_EVENT::POINTER_FLAGS, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.type);
        POINTER_EVENT event(c.type, c.flags, 5, 5);
        EXPECT_FALSE(sprite->WantsEvent(event)) << "without OPAQUE and handlers it falls through";
        Set(*sprite, atoms.opaque, Int(1));
        // The two answers have to agree: an event type that WantsEvent accepts is stopped by
        // HandleEvent, and one it refuses is left running.
        EXPECT_EQ(sprite->WantsEvent(event), c.opaqueWants);
        sprite->HandleEvent(event);
        EXPECT_EQ(event.IsStopped(), c.opaqueWants);
        // Bubbling through it: not stopped here.
        POINTER_EVENT bubbling(c.type, c.flags, 5, 5);
        // Uses a second event, as the first may already be stopped. The phase alone makes the
        // difference: type, flags and position are the same.
        bubbling.SetPhase(UI_EVENT::PHASE_BUBBLING);
        sprite->HandleEvent(bubbling);
        EXPECT_FALSE(bubbling.IsStopped());
        // The cases share one sprite, and the next one begins by checking it without OPAQUE.
        Set(*sprite, atoms.opaque, Int(0));
    }
}

TEST_F(SpriteTest, TheSpriteQueryAnswersOnlyForSprites) {
    SPRITE* sprite = AddSprite();
    // The query hands out an untyped pointer, so it must be the address of the object as a SPRITE
    // for the asker's cast back to be valid.
    EXPECT_EQ(DYNAMIC_OBJECT::GetPointerProp(sprite, SPRITE_QUERY_ID), static_cast<void*>(sprite));
    auto* text = new TEXT(&canvas_.Layer());
    canvas_.Layer().AddChild(text);
    EXPECT_EQ(DYNAMIC_OBJECT::GetPointerProp(text, SPRITE_QUERY_ID), nullptr);
    auto* provider = new PROVIDER_DOUBLE();
    EXPECT_EQ(QuerySpriteProvider(provider), provider);
    EXPECT_EQ(QuerySpriteProvider(sprite), nullptr);
    provider->Release();

    SPRITE* global = SPRITE::ConstructGlobal();
    EXPECT_STREQ(global->GetName(), "__SprDisp");
    EXPECT_EQ(global->GetOwnerLayer(), nullptr);
    EXPECT_STREQ(global->GetClassName(), "SPRITE");
    EXPECT_EQ(global->GetDisplay() & COMMON::USEFOCUS, 0u);
    // Without a layer it loads and places, and shows nowhere.
    Set(*global, ATOM_EL_BMP, Narrow("wide"));
    Place(*global);
    EXPECT_EQ(Get(*global, atoms.sizeX), "int 100");
    // No layer holds this sprite, so the test gives back the reference itself, unlike with those
    // made by AddSprite.
    global->Release();
}

TEST_F(SpriteTest, DroppingGivesTheBitmapBackAndThePlacementLoadsItAgain) {
    SPRITE* sprite = AddSprite(5, 5, "two");
    Place(*sprite);
    sprite->DropRendered();
    EXPECT_NE(sprite->GetState() & COMMON::DROPPED, 0u);
    EXPECT_EQ(Get(*sprite, atoms.sizeX), "nil");
    // The node and its bitmap name outlive the drop; only the loaded bitmap is gone. The name is
    // what the next placement loads from.
    EXPECT_STREQ(sprite->GetBitmapNode()->GetName().GetText(), "two");
    canvas_.Draw(BLACK);
    EXPECT_EQ(canvas_.CountNot(BLACK), 0);
    Place(*sprite);
    // The placement takes the DROPPED mark away again, together with bringing the pixels back.
    EXPECT_EQ(sprite->GetState() & COMMON::DROPPED, 0u);
    canvas_.Draw(BLACK);
    EXPECT_EQ(canvas_.At(6, 6), RED);

    PTRARRAY nodes;
    sprite->CollectGraphicNodes(nodes);
    EXPECT_EQ(nodes.GetCount(), 1);
    // Goes further than DropRendered: the node itself is given up, not only its bitmap.
    sprite->ReleaseResources();
    EXPECT_EQ(sprite->GetBitmapNode(), nullptr);
}

}  // namespace
}  // namespace sprite_element_test
