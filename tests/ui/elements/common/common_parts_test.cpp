// The parts of the element base on their own: the axis rules of the box,
// the links between elements, the sprites and blend channels, and the text
// settings.
#include "basic/ptr_array.h"
#include "basic/variant.h"
#include "graphics/core/layer_sprite.h"
#include "tests/ui/support/test_values.h"
#include "ui/description/markup/fonttype_object.h"
#include "ui/elements/common.h"
#include "ui/elements/common/common_axis.h"
#include "ui/elements/common/common_links.h"
#include "ui/elements/common/common_look.h"
#include "ui/elements/common/common_text.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"

#include <gtest/gtest.h>

namespace common_parts_test {
namespace {

using ui_test::Double;
using ui_test::Int;
using ui_test::Narrow;
using ui_test::Object;

using A = COMMON_AXIS;
using VALUE = COMMON_AXIS::VALUE;

// One write on an axis that starts as given.
struct AXIS_CASE {
    const char* what;
    // A size of -1 stands for no size. When the far edge is the only constraint given, pos holds
    // that edge, as in the rows that start with A::FAR and 40.
    int32_t pos, size;
    uint32_t flags;
    // The constraint being written, optionally joined with FOLLOW, which then appears in the
    // resulting flags too.
    uint32_t mode;
    VALUE kind;
    // The resolved pixel value. A fractional write brings it as well: the row with 0.25 still
    // expects pos 50 from here, and the fraction leaves its mark in the flags.
    int32_t pixels;
    double fraction;
    // The expected return value of Write. When it is false, position, size and flags must all come
    // out as they went in.
    bool changes;
    int32_t newPos, newSize;
    // The flags that were not set before and are now. Writing a start that was already given adds
    // 0, even though the position changes and the fraction mark goes.
    uint32_t newFlags, added;
};

// Each row is a single write on a prepared axis. Two constraints determine the box, so a third
// pushes one out: with start 10 and size 30, a far edge at 60 drops the size flag and leaves a
// size of 60 - 10 = 50. With the far edge at 40 as the only constraint, a size of 15 moves the
// position to 40 - 15 = 25.
TEST(CommonAxisPart, AtMostTwoOfStartSizeAndFarEdgeAreGiven) {
    const AXIS_CASE cases[] = {
        {"start alone", 0, -1, 0, A::START, VALUE::PIXELS, 10, 0, true, 10, -1, A::START, A::START},
        {"size alone", 10, -1, A::START, A::SIZE, VALUE::PIXELS, 30, 0, true, 10, 30, A::START | A::SIZE, A::SIZE},
        {"far edge after the start sizes the box", 10, -1, A::START, A::FAR | A::FOLLOW, VALUE::PIXELS, 50, 0, true,
         10, 40, A::START | A::FAR | A::FOLLOW, A::FAR | A::FOLLOW},
        {"far edge after start and size drops the size", 10, 30, A::START | A::SIZE, A::FAR, VALUE::PIXELS, 60, 0,
         true, 10, 50, A::START | A::FAR, A::FAR},
        {"size after start and far edge drops the far edge", 10, 40, A::START | A::FAR, A::SIZE, VALUE::PIXELS, 20, 0,
         true, 10, 20, A::START | A::SIZE, A::SIZE},
        {"size with the far edge alone keeps the edge", 40, 0, A::FAR, A::SIZE, VALUE::PIXELS, 15, 0, true, 25, 15,
         A::FAR | A::SIZE, A::SIZE},
        {"start with the far edge alone sizes to the edge", 40, -1, A::FAR, A::START, VALUE::PIXELS, 30, 0, true, 30,
         10, A::START | A::FAR, A::START},
        {"nil clears a given size", 10, 30, A::START | A::SIZE, A::SIZE, VALUE::NIL, 0, 0, true, 10, -1, A::START, 0},
        {"nil on a size not given changes nothing", 10, -1, A::START, A::SIZE, VALUE::NIL, 0, 0, false, 10, -1,
         A::START, 0},
        {"nil on a start not given changes nothing", 0, -1, 0, A::START, VALUE::NIL, 0, 0, false, 0, -1, 0, 0},
        {"a fractional start is marked", 0, -1, 0, A::START | A::FOLLOW, VALUE::FRACTION, 50, 0.25, true, 50, -1,
         A::START | A::FOLLOW | A::FRACTION_A, A::START | A::FOLLOW | A::FRACTION_A},
        {"a pixel start loses the mark", 50, -1, A::START | A::FOLLOW | A::FRACTION_A, A::START, VALUE::PIXELS, 7, 0,
         true, 7, -1, A::START | A::FOLLOW, 0},
    };
    for (const AXIS_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        A axis;
        axis.pos = c.pos;
        axis.size = c.size;
        axis.flags = c.flags;
        // Filled with a value no row expects, so a changing write that forgot to report its added
        // flags would be noticed.
        uint32_t added = 0xFFFF;
        EXPECT_EQ(c.changes, axis.Write(c.mode, c.kind, c.pixels, c.fraction, &added));
        EXPECT_EQ(c.newPos, axis.pos);
        EXPECT_EQ(c.newSize, axis.size);
        EXPECT_EQ(c.newFlags, axis.flags);
        if (c.changes) {
            EXPECT_EQ(c.added, added);
        }
    }
}

// Encodes which of the given constraints are fractions and decodes them again, for each single
// constraint and each pair. The markers say which given constraint is meant rather than naming it,
// so they can be read back only together with the given flags.
TEST(CommonAxisPart, FractionMarkersRoundTrip) {
    const uint32_t givens[] = {A::START, A::SIZE, A::FAR, A::START | A::SIZE, A::START | A::FAR, A::SIZE | A::FAR};
    for (uint32_t given : givens) {
        for (uint32_t fractions = 0; fractions <= A::CONSTRAINTS; ++fractions) {
            // A constraint that is not given cannot be a fraction, so combinations reaching
            // outside the given flags are passed over.
            if ((fractions & ~given) != 0) continue;
            // Both constraints fractions: the two markers, read back as all.
            const uint32_t markers = A::EncodeFractions(fractions, given);
            EXPECT_EQ(fractions, A::DecodeFractions(given | markers)) << given << " " << fractions;
        }
    }
}

// Mirroring turns a start into a far edge and measures its anchor from the other side, where 65536
// is the whole extent: an anchor of 16384, one quarter, becomes 49152, three quarters. The
// fraction marker stays with the constraint through the swap.
TEST(CommonAxisPart, MirroringSwapsStartAndFarEdge) {
    A still;
    // Without FOLLOW the call reports false and leaves the flags as they are.
    still.flags = A::START;
    EXPECT_FALSE(still.MirrorConstraints()) << "an axis that does not follow stays";
    EXPECT_EQ(A::START, still.flags);

    A start;
    start.flags = A::START | A::FOLLOW | A::FRACTION_A;
    start.anchor[0] = 16384;
    EXPECT_TRUE(start.MirrorConstraints());
    EXPECT_EQ(A::FAR | A::FOLLOW | A::FRACTION_A, start.flags);
    EXPECT_EQ(65536 - 16384, start.anchor[0]);

    A both;
    both.flags = A::START | A::FAR | A::FOLLOW | A::FRACTION_A | A::FRACTION_B;
    both.anchor[0] = 10000;
    both.anchor[1] = 20000;
    EXPECT_TRUE(both.MirrorConstraints());
    EXPECT_EQ(A::START | A::FAR | A::FOLLOW | A::FRACTION_A | A::FRACTION_B, both.flags);
    // With both edges given, the flags look the same after the swap, and the change shows in the
    // anchor: the new first anchor is what both old ones leave of the whole, 65536 - 10000 - 20000
    // = 35536.
    EXPECT_EQ(65536 - 10000 - 20000, both.anchor[0]);
}

// The arguments are start, alignment, box size and content size. With a box of 100 and content of
// 40 there are 60 to spare: alignment 1 adds half, 10 + 30 = 40, and alignment 2 adds everything,
// 10 + 60 = 70. Without room to spare or without content the start comes back unchanged.
TEST(CommonAxisPart, ContentAlignsOnlyWhenItFitsWithRoomToSpare) {
    EXPECT_EQ(10, A::AlignedStart(10, 0, 100, 40));
    EXPECT_EQ(40, A::AlignedStart(10, 1, 100, 40));
    EXPECT_EQ(70, A::AlignedStart(10, 2, 100, 40));
    EXPECT_EQ(10, A::AlignedStart(10, 2, 100, 100)) << "content as wide as the box";
    EXPECT_EQ(10, A::AlignedStart(10, 2, 100, 0)) << "no content";
    EXPECT_EQ(10, A::AlignedStart(10, 1, 1, 0)) << "a box too small";
}

// Follows one target through attaching and detaching two elements. Each link has two sides, the
// attached pointer in the dependent's links and the entry in the target's list, and both must
// change together. The list is a plain pointer for one dependent and an array for two.
TEST(CommonLinksPart, DependentsListInOrderAndKeepTheOwnsMark) {
    // Elements of no layer, only for their addresses.
    COMMON first(nullptr);
    COMMON second(nullptr);
    COMMON target(nullptr);
    // The links are separate objects here, not those inside the elements, so every call has to be
    // given both the element and the target's links.
    COMMON_LINKS targetLinks;
    COMMON_LINKS firstLinks;
    COMMON_LINKS secondLinks;
    EXPECT_EQ(0, targetLinks.GetDependentCount());
    EXPECT_EQ(nullptr, targetLinks.GetDependent(0));
    EXPECT_EQ(nullptr, targetLinks.GetAttachment()) << "made on first need";

    firstLinks.Attach(&first, &target, targetLinks);
    // This has to follow the first Attach, because the target's attachment does not exist before
    // it and GetAttachment would give null. The mark is set this early so that each later change
    // of the list has to carry it along.
    targetLinks.GetAttachment()->dependents.SetOwns(true);
    EXPECT_EQ(&target, firstLinks.GetAttached());
    EXPECT_FALSE(targetLinks.GetAttachment()->dependents.IsArray()) << "one dependent: a plain pointer";
    secondLinks.Attach(&second, &target, targetLinks);
    ASSERT_EQ(2, targetLinks.GetDependentCount());
    EXPECT_TRUE(targetLinks.GetAttachment()->dependents.IsArray());
    // Dependents are listed in the order they were attached, and turning the single pointer into
    // an array must keep the first one in front.
    EXPECT_EQ(&first, targetLinks.GetDependent(0));
    EXPECT_EQ(&second, targetLinks.GetDependent(1));

    firstLinks.Detach(&first, targetLinks);
    EXPECT_EQ(nullptr, firstLinks.GetAttached());
    ASSERT_EQ(1, targetLinks.GetDependentCount());
    EXPECT_EQ(&second, targetLinks.GetDependent(0));
    EXPECT_FALSE(targetLinks.GetAttachment()->dependents.IsArray()) << "back to a plain pointer";
    firstLinks.Detach(&first, targetLinks);   // not listed: nothing
    EXPECT_EQ(1, targetLinks.GetDependentCount());
    secondLinks.Detach(&second, targetLinks);
    EXPECT_EQ(0, targetLinks.GetDependentCount());
    EXPECT_TRUE(targetLinks.GetAttachment()->dependents.Owns()) << "the owns mark stays";
    // The word must equal the mark exactly, so no pointer bits may remain from the last dependent.
    // A comparison of the word with zero would therefore not tell whether the list is empty.
    EXPECT_EQ(DEPENDENTS_WORD::OWNS, targetLinks.GetAttachment()->dependents.GetWord());
    // Detaching the last dependent leaves the attachment in place, since it still carries the owns
    // mark. It goes away through this separate call.
    targetLinks.FreeAttachment();
    EXPECT_EQ(nullptr, targetLinks.GetAttachment());
}

// Channels come into being together: a blend on channel 3 also makes channel 2, which exists but
// is not running. Before that, asking for any valid channel gives null, so callers have to check
// the pointer.
TEST(CommonLookPart, BlendChannelsAreMadeOnTheFirstBlend) {
    COMMON_LOOK look;
    EXPECT_EQ(nullptr, look.GetBlendChannel(0));
    // BLEND_CHANNELS is one past the last valid index, and -1 on the next call is one before the
    // first, so both ends of the range are covered.
    look.StartBlend(COMMON_LOOK::BLEND_CHANNELS, 0, 65536, 4);
    look.StartBlend(-1, 0, 65536, 4);
    EXPECT_EQ(nullptr, look.GetBlendChannel(0)) << "a channel out of range makes none";
    look.StartBlend(3, 0, 4 * 65536, 4);
    ASSERT_NE(nullptr, look.GetBlendChannel(3));
    EXPECT_TRUE(look.GetBlendChannel(3)->IsRunning());
    EXPECT_FALSE(look.GetBlendChannel(2)->IsRunning());
    EXPECT_EQ(nullptr, look.GetBlendChannel(COMMON_LOOK::BLEND_CHANNELS));
}

// The alpha falls from the highlight's level to 0 over 16 counts and rises again over the next 16.
// For level 16, counter 8 gives 8, counter 16 gives 0, counter 24 gives 8 and counter 32 is back
// at 16. A negative counter must work too: -8 gives 8.
TEST(CommonLookPart, TheFocusPulseRunsToTheBuiltLevelAndBack) {
    COMMON_LOOK look;
    look.PulseFocus(0);   // no highlight: nothing
    auto highlight = std::make_unique<LAYER_SPRITE>(true);
    // Set before the sprite is handed over, because the alpha it arrives with is the level the
    // pulse returns to.
    highlight->SetAlpha(16);
    look.SetFocusSprite(std::move(highlight));
    const struct {
        int32_t counter;
        uint8_t alpha;
    } steps[] = {{0, 16}, {8, 8}, {16, 0}, {24, 8}, {32, 16}, {-8, 8}};
    for (const auto& step : steps) {
        look.PulseFocus(step.counter);
        EXPECT_EQ(step.alpha, look.GetFocusSprite()->GetAlpha()) << step.counter;
    }
    // A new highlight after a delete pulses to its own level.
    look.DeleteFocusSprite();
    EXPECT_EQ(nullptr, look.GetFocusSprite());
    auto dimmer = std::make_unique<LAYER_SPRITE>(true);
    dimmer->SetAlpha(4);
    look.SetFocusSprite(std::move(dimmer));
    // Counter 0 is the top of the pulse, so the alpha shows the level itself: 4 from the new
    // sprite and not 16 from the deleted one.
    look.PulseFocus(0);
    EXPECT_EQ(4, look.GetFocusSprite()->GetAlpha());
}

// A look without sprites adds nothing to the list. The main sprite is set first here and still
// comes second, so the order of the nodes does not depend on the order of the calls.
TEST(CommonLookPart, GraphicNodesAreTheHighlightThenTheMainSprite) {
    COMMON_LOOK look;
    PTRARRAY nodes;
    look.CollectGraphicNodes(nodes);
    EXPECT_EQ(0, nodes.GetCount());
    look.SetMainSprite(std::make_unique<LAYER_SPRITE>(true));
    look.SetFocusSprite(std::make_unique<LAYER_SPRITE>(true));
    look.CollectGraphicNodes(nodes);
    ASSERT_EQ(2, nodes.GetCount());
    EXPECT_EQ(look.GetFocusSprite(), nodes.GetAt(0));
    EXPECT_EQ(look.GetMainSprite(), nodes.GetAt(1));
}

TEST(CommonTextPart, LayoutOptionsAreMadeOnTheFirstWrite) {
    COMMON_TEXT text;
    EXPECT_EQ(nullptr, text.GetTextOptions());
    // An atom that is no layout option is refused before anything is allocated, so callers can try
    // this part first and pass the atom on when it answers false.
    EXPECT_FALSE(text.SetLayoutOption(ATOM_EL_FONTSIZE, Int(3))) << "not a layout option";
    EXPECT_EQ(nullptr, text.GetTextOptions());
    const struct {
        uint32_t atom;
        VARIANT value;
    } writes[] = {
        {ATOM_EL_TWOLINESIZE, Int(9)},  {ATOM_EL_FONTBOLD, VARIANT()},     {ATOM_EL_FONTITALIC, Int(0)},
        {ATOM_EL_TWOLINESMALL, Int(7)}, {ATOM_EL_MINASPECT, Narrow("x")}, {ATOM_EL_CLIPSTYLE, Narrow("Ellipse")},
        {ATOM_EL_LEADING, Double(0.75)},
    };
    for (const auto& write : writes) {
        VARIANT value = write.value;
        EXPECT_TRUE(text.SetLayoutOption(write.atom, value));
        value.Clear();
    }
    ASSERT_NE(nullptr, text.GetTextOptions());
    const ELEMENT_TEXT_OPTIONS& options = *text.GetTextOptions();
    EXPECT_EQ(9, options.twoLineSize);
    // The whole word is compared, so a bit set by mistake would show as well. An empty value still
    // turns FONTBOLD on, and the clip style text is stored as the number 3 shifted into its place.
    EXPECT_EQ(ELEMENT_TEXT_OPTIONS::FONTBOLD | 3u | (3u << ELEMENT_TEXT_OPTIONS::CLIPSTYLE_SHIFT), options.flags);
    EXPECT_EQ(50, options.minAspect) << "a text gives the default";
    EXPECT_FLOAT_EQ(0.75f, options.leading);
    text.Clear();
    // After Clear the options are null again, the same state as before the first write, so a
    // pointer obtained earlier must not be used any longer.
    EXPECT_EQ(nullptr, text.GetTextOptions());
}

// Adds the sources one at a time, from the weakest to the strongest: nothing gives 0, the layer's
// record gives 14, a font type overrides it with 18, and the element's own size of 22 wins,
// provided the first argument says that it is set.
TEST(CommonTextPart, TheFontSizeComesFromTheElementTheFontTypeOrTheLayer) {
    COMMON_TEXT text;
    LAYER_FONT_RECORD record;
    EXPECT_EQ(0, text.EffectiveFontSize(true, nullptr));
    // The bit declares the record's size as given, and the number next to it is filled in
    // separately.
    record.setBits = LAYER_FONT_RECORD::HAS_FONTSIZE;
    record.fontSize = 14;
    EXPECT_EQ(14, text.EffectiveFontSize(false, &record));

    auto* type = new FONTTYPE_OBJECT();
    // The flags list what the font type really provides. HAS_COLOR is left out, so the later
    // question for colour 1 is answered with false.
    type->flags = FONTTYPE_OBJECT::HAS_SIZE | FONTTYPE_OBJECT::HAS_COLOR2;
    type->fontSize = 18;
    type->color2 = 0x0F0F;
    VARIANT value = Object(type);
    text.SetFontType(value);
    // The variant is cleared while the text keeps using the font type, so the text must not depend
    // on the caller's value staying alive.
    value.Clear();
    EXPECT_EQ(type, text.GetFontType());
    EXPECT_EQ(18, text.EffectiveFontSize(false, &record));
    uint16_t colour = 0;
    EXPECT_TRUE(text.FontTypeColor(2, FONTTYPE_OBJECT::HAS_COLOR2, &colour));
    EXPECT_EQ(0x0F0F, colour);
    EXPECT_FALSE(text.FontTypeColor(1, FONTTYPE_OBJECT::HAS_COLOR, &colour));

    text.GetOrMakeFontSettings().size = 22;
    EXPECT_EQ(22, text.EffectiveFontSize(true, &record));
    EXPECT_EQ(18, text.EffectiveFontSize(false, &record)) << "not its own size: the font type's";

    // A number is not a font type and is ignored, whereas the empty value further down takes the
    // font type away.
    VARIANT other = Int(5);
    text.SetFontType(other);
    EXPECT_EQ(type, text.GetFontType()) << "any other value leaves it";
    text.SetFontType(VARIANT());
    EXPECT_EQ(nullptr, text.GetFontType());
    // Gives up the test's own reference, which was held until here so that the address comparisons
    // above refer to a living object.
    type->Release();
}

}  // namespace
}  // namespace common_parts_test
