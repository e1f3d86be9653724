/*
 * Checks how the inside of one placeholder, such as int:trip.count, becomes a chunk with a viewer
 * in a combined text, and what that chunk shows. The tests publish their models first, because a
 * path without a model is rejected while the spec is read, then parse into a counting text, attach
 * it and compare the result. Later tests change the store's regional formats or a viewer's mode
 * and display part, and use the update count to see whether a changed text was handed on. Expected
 * unit and coordinate texts come from the store's own formatters, so their wording is not fixed
 * here.
 */
#include "ui/description/formats/combined_text_chunks.h"

#include "basic/time_formatter.h"
#include "databind/localization/gcoor_formatter.h"
#include "databind/value_models.h"
#include "tests/support/log_capture.h"
#include "tests/ui/description/formats/formatbased_viewer_fixture.h"
#include "ui/description/formats/formatbased_viewer.h"
#include "ui/description/formats/formatbased_viewer_kinds.h"
#include "ui/description/formats/text_viewers.h"

#include <memory>

namespace viewer_test {
namespace {

class CombinedTextChunksTest : public ViewerFixture {
protected:
    // A placeholder's inside read into a new attached text; its result in ok.
    std::unique_ptr<COUNTING_TEXT> Read(const std::string& inside, bool* ok = nullptr) {
        auto text = std::make_unique<COUNTING_TEXT>();
        // The final true is the raw flag: a default text in the spec is shown as written and not
        // translated. DefaultTextIsTranslatedUnlessRaw covers both values.
        const bool added = ParseViewerSpec(*text, Wide(inside), true);
        if (ok) *ok = added;
        // Attached even after a failed parse, so a rejected spec yields a text without chunks and
        // an empty string. For a chunk with something to show, this is the first update, the 1
        // that later counts start from.
        text->Attach();
        return text;
    }
    VIEWER* Chunk(COMBINED_TEXT& text, size_t index = 0) {
        // Null for an index past the end. CastViewer passes null through, so a test that asserts
        // on the viewer stops there instead of reading beyond the list.
        return index < text.GetChunks().size() ? text.GetChunks()[index].viewer.get() : nullptr;
    }
    std::string SpeedText(int32_t units, int32_t mode, int32_t part, int32_t value) {
        WSTRING out;
        store_->CreateSpeedFormatter(units, mode, part)->Format(value, out);
        return Narrow(out);
    }
    std::string GcoorText(int32_t form, int32_t mode, const GCOOR& position) {
        WSTRING out;
        // The mode picks the axis: 0 is the latitude and 1 the longitude.
        store_->CreateGcoorFormatter(form, mode, -1)->Format(position, out);
        return Narrow(out);
    }
};

TEST_F(CombinedTextChunksTest, KindNamesAndModelKinds) {
    struct CASE {
        const char* name;
        int32_t kind;
        int32_t modelKind;
    };
    // Names match without regard to case but only as a whole: "in" and "ints" name no kind
    // although "int" does, and neither does a dotted path. Several kinds may share a model kind:
    // speed and dist read an int model just as int does, and wstr and wstr_i18n both read a wide
    // string.
    const CASE cases[] = {
        {"bool", VIEWER_KIND_BOOL, MODEL_KIND_BOOL},     {"INT", VIEWER_KIND_INT, MODEL_KIND_INT},
        {"Qword", VIEWER_KIND_QWORD, MODEL_KIND_QWORD},  {"str", VIEWER_KIND_STR, MODEL_KIND_CSTRING},
        {"wstr", VIEWER_KIND_WSTR, MODEL_KIND_WSTRING},  {"wStr_I18N", VIEWER_KIND_WSTR_I18N, MODEL_KIND_WSTRING},
        {"date", VIEWER_KIND_DATE, MODEL_KIND_DATE},     {"time", VIEWER_KIND_TIME, MODEL_KIND_TIME},
        {"timespan", VIEWER_KIND_TIMESPAN, MODEL_KIND_TIMESPAN}, {"geo", VIEWER_KIND_GEO, MODEL_KIND_GCOOR},
        {"speed", VIEWER_KIND_SPEED, MODEL_KIND_INT},    {"dist", VIEWER_KIND_DIST, MODEL_KIND_INT},
        {"double", VIEWER_KIND_DOUBLE, MODEL_KIND_DOUBLE}, {"call", VIEWER_KIND_CALL, MODEL_KIND_CALL},
        {"", VIEWER_KIND_NONE, MODEL_KIND_GENERIC},       {"in", VIEWER_KIND_NONE, MODEL_KIND_GENERIC},
        {"ints", VIEWER_KIND_NONE, MODEL_KIND_GENERIC},   {"distance", VIEWER_KIND_NONE, MODEL_KIND_GENERIC},
        {"trip.count", VIEWER_KIND_NONE, MODEL_KIND_GENERIC},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(ViewerKindFromName(Wide(c.name)), c.kind) << c.name;
        EXPECT_EQ(ViewerKindToModelKind(c.kind), c.modelKind) << c.name;
    }
    // A number that is no kind gives -1, checked on both sides of the range.
    EXPECT_EQ(ViewerKindToModelKind(15), -1);
    EXPECT_EQ(ViewerKindToModelKind(-1), -1);
}

TEST_F(CombinedTextChunksTest, PlainKinds) {
    Publish<BOOL_VALUE_MODEL>("flag")->Set(true);
    Publish<INT_VALUE_MODEL>("trip.count")->Set(42);
    Publish<CSTRING_VALUE_MODEL>("label")->Set(CSTRING::ConstructLiteral("GREETING"));
    Publish<CSTRING_VALUE_MODEL>("nokey")->Set(CSTRING::ConstructLiteral("NO_SUCH_KEY"));
    // Left without a value, so that the cases with a default text have an unset string to replace.
    Publish<WSTRING_VALUE_MODEL>("name");
    Publish<WSTRING_VALUE_MODEL>("key")->Set(Wide("GREETING"));
    Publish<WSTRING_VALUE_MODEL>("plain")->Set(Wide("as is"));
    Publish<QWORD_VALUE_MODEL>("big")->Set(7);
    AddTranslation("GREETING", "Hi");
    struct CASE {
        const char* inside;
        bool ok;
        size_t chunks;
        const char* shown;
    };
    // A spec is a kind, a path and then options, split at colons. Without a kind the model
    // decides, so "flag" shows the same as "bool:flag". wstr shows a string as it stands, while
    // wstr_i18n takes it as a key; a key without a translation gives the empty text, but with a
    // default text present the value itself, "as is", is shown. A qword or call spec is accepted
    // without adding a chunk, whereas a lone kind name, an empty spec or an unknown path is
    // rejected.
    const CASE cases[] = {
        {"bool:flag", true, 1, "1"},
        {"flag", true, 1, "1"},
        {"BOOL:flag", true, 1, "1"},
        {"int:trip.count", true, 1, "42"},
        {"trip.count", true, 1, "42"},
        {"str:label", true, 1, "Hi"},
        {"str:nokey", true, 1, ""},
        {"wstr:plain", true, 1, "as is"},
        {"wstr:name", true, 1, ""},
        {"wstr:name:Nobody", true, 1, "Nobody"},
        {"wstr:plain:Nobody", true, 1, "as is"},
        {"wstr_i18n:key", true, 1, "Hi"},
        {"wstr_i18n:plain", true, 1, ""},
        {"wstr_i18n:name:Nobody", true, 1, "Nobody"},
        {"wstr_i18n:key:Nobody", true, 1, "Hi"},
        {"wstr_i18n:plain:Nobody", true, 1, "as is"},
        {"qword:big", true, 0, ""},
        {"big", true, 0, ""},
        {"call:other.format_date", true, 0, ""},
        {"int", false, 0, ""},
        {"", false, 0, ""},
        {"int:nowhere", false, 0, ""},
        {"nowhere", false, 0, ""},
    };
    for (const CASE& c : cases) {
        bool ok = false;
        auto text = Read(c.inside, &ok);
        EXPECT_EQ(ok, c.ok) << c.inside;
        EXPECT_EQ(text->GetChunks().size(), c.chunks) << c.inside;
        EXPECT_EQ(Narrow(text->GetText()), c.shown) << c.inside;
    }
}

TEST_F(CombinedTextChunksTest, MissingModelIsLogged) {
    // Must exist before the read, since the message is logged during it. One message is expected
    // for the one lookup, and it names the path without the kind.
    test_support::LOG_CAPTURE log;
    EXPECT_EQ(Read("int:trip.nothing")->GetChunks().size(), 0u);
    EXPECT_EQ(log.Count("Model not Found: trip.nothing"), 1) << log.Dump();
}

TEST_F(CombinedTextChunksTest, DefaultTextIsTranslatedUnlessRaw) {
    Publish<WSTRING_VALUE_MODEL>("name");
    AddTranslation("NOBODY", "Niemand");
    // The model has no value, so the default text is what shows: as the key NOBODY itself when
    // raw, otherwise as its translation Niemand.
    for (bool raw : {false, true}) {
        COMBINED_TEXT text;
        ASSERT_TRUE(ParseViewerSpec(text, Wide("wstr:name:NOBODY"), raw));
        text.Attach();
        EXPECT_EQ(Narrow(text.GetText()), raw ? "NOBODY" : "Niemand");
    }
}

TEST_F(CombinedTextChunksTest, DoubleDecimalsAndModes) {
    Publish<DOUBLE_VALUE_MODEL>("r")->Set(0.4567);
    struct CASE {
        const char* inside;
        const char* shown;
    };
    // The options are decimals and then mode. Mode 0 shows the number and mode 1 a percentage, so
    // 0.4567 with two decimals is 0.46 or 45.67%. Negative decimals act as 0, which gives 46%; six
    // decimals work, but seven show the same 0 as none at all. The unknown mode 2 leaves the text
    // empty, while a mode that is not a number counts as 0.
    const CASE cases[] = {
        {"double:r:2", "0.46"},   {"double:r:2:0", "0.46"}, {"double:r:2:1", "45.67%"},
        {"double:r:6:0", "0.456700"}, {"double:r:7", "0"}, {"double:r:-3:1", "46%"},
        {"double:r:2:2", ""},     {"double:r:2:x", "0.46"}, {"r", "0"},
        {"double:r:1", "0.5"},
    };
    for (const CASE& c : cases) EXPECT_EQ(Narrow(Read(c.inside)->GetText()), c.shown) << c.inside;
}

TEST_F(CombinedTextChunksTest, DoubleSetModeStoresWithoutRendering) {
    Publish<DOUBLE_VALUE_MODEL>("r")->Set(0.4567);
    auto text = Read("double:r:2");
    auto* viewer = CastViewer<FORMATBASED_VIEWER_WITH_MODE>(Chunk(*text));
    ASSERT_NE(viewer, nullptr);
    // A double has a mode but no display part, so the cast to the class that has both must fail.
    EXPECT_EQ(CastViewer<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART>(Chunk(*text)), nullptr);
    // On this viewer the setter only stores the mode: the text still reads 0.46 until Update
    // renders it. The time viewer's SetDisplayPart and the coordinate viewer's SetMode render at
    // once instead.
    viewer->SetMode(1);
    EXPECT_EQ(viewer->GetMode(), 1);
    EXPECT_EQ(text->updates, 1);
    EXPECT_EQ(Narrow(text->GetText()), "0.46");
    viewer->Update();
    EXPECT_EQ(text->lastText, "45.67%");
}

TEST_F(CombinedTextChunksTest, TimeDisplayParts) {
    // Specs that leave the format field empty follow this regional format; those with 0 stay with
    // the 24-hour one.
    store_->SetTimeFormatId(3);
    Publish<TIME_VALUE_MODEL>("t")->Set(TIMETYPE(13, 30, 0, 0));
    const std::string full = Narrow(store_->GetTimeFormatter(3)->WideText(TIMETYPE(13, 30, 0, 0)));
    // The leading space is asserted first because the parts differ in whether they keep it: parts
    // 0 and 1 do, part 3 does not.
    ASSERT_EQ(full, " 1:30 pm");
    struct CASE {
        const char* inside;
        const char* shown;
        int32_t part;
    };
    // The fields after the path are format id, mode and display part. In format 3, part 0 is the
    // time without its suffix, 1 the full text, 2 the suffix alone and 3 the text without the
    // leading space. Parts are clamped to 0 through 3, so 7 becomes 3 and -2 becomes 0. The
    // 24-hour format has no suffix, so its part 2 is empty.
    const CASE cases[] = {
        {"time:t", " 1:30", 0},          {"time:t:::1", " 1:30 pm", 1}, {"time:t:::2", "pm", 2},
        {"time:t:::3", "1:30 pm", 3},    {"time:t:::7", "1:30 pm", 3},  {"time:t:::-2", " 1:30", 0},
        {"time:t:0::1", "13:30:00", 1},  {"time:t:0:9:2", "", 2},       {"t", " 1:30", 0},
    };
    for (const CASE& c : cases) {
        auto text = Read(c.inside);
        EXPECT_EQ(Narrow(text->GetText()), c.shown) << c.inside;
        auto* viewer = CastViewer<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART>(Chunk(*text));
        ASSERT_NE(viewer, nullptr) << c.inside;
        EXPECT_EQ(viewer->GetDisplayPart(), c.part) << c.inside;
        // This includes the spec that asks for mode 9: a time chunk does not take it over.
        EXPECT_EQ(viewer->GetMode(), 0) << c.inside;
    }
}

TEST_F(CombinedTextChunksTest, TimeSetDisplayPartRendersOnceWhenChanged) {
    store_->SetTimeFormatId(3);
    Publish<TIME_VALUE_MODEL>("t")->Set(TIMETYPE(13, 30, 0, 0));
    auto text = Read("time:t:::1");
    auto* viewer = CastViewer<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART>(Chunk(*text));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(text->updates, 1);
    // The spec already chose part 1, so setting it again must hand nothing on.
    viewer->SetDisplayPart(1);
    EXPECT_EQ(text->updates, 1);
    viewer->SetDisplayPart(2);
    EXPECT_EQ(text->updates, 2);
    EXPECT_EQ(text->lastText, "pm");
    // The setter clamps just as the spec does: 9 is stored as 3, and as that differs from 2 the
    // text changes once more.
    viewer->SetDisplayPart(9);
    EXPECT_EQ(viewer->GetDisplayPart(), 3);
    EXPECT_EQ(text->lastText, "1:30 pm");
    EXPECT_EQ(text->updates, 3);
}

TEST_F(CombinedTextChunksTest, RegionalTimeFormatRewritesAnAttachedChunkOnce) {
    store_->SetTimeFormatId(0);
    Publish<TIME_VALUE_MODEL>("t")->Set(TIMETYPE(13, 30, 0, 0));
    auto text = Read("time:t:::1");
    // Names format 0 itself, so both texts start alike and only the later regional change tells
    // them apart.
    auto fixed = Read("time:t:0::1");
    EXPECT_EQ(text->lastText, "13:30:00");
    EXPECT_EQ(text->updates, 1);
    store_->SetTimeFormatId(3);
    EXPECT_EQ(text->lastText, " 1:30 pm");
    // One update for the change of format: no text from halfway through may be handed on.
    EXPECT_EQ(text->updates, 2);
    // A fixed format id stays.
    EXPECT_EQ(Narrow(fixed->GetText()), "13:30:00");
    EXPECT_EQ(fixed->updates, 1);
}

TEST_F(CombinedTextChunksTest, CoordinateModes) {
    GCOOR position;
    position.latitude = DegreesToGcoor(47.5);
    position.longitude = DegreesToGcoor(19.25);
    Publish<GCOOR_VALUE_MODEL>("p")->Set(position);
    // Read from the store because the specs below leave the format field empty and so follow the
    // regional one.
    const int32_t form = store_->GetGcoorFormatId();
    const std::string latitude = GcoorText(form, 0, position);
    const std::string longitude = GcoorText(form, 1, position);
    // With equal texts the cases below would pass whichever axis was picked.
    ASSERT_NE(latitude, longitude);
    struct CASE {
        const char* inside;
        std::string shown;
    };
    // The axis name is case-sensitive: lon picks the longitude, but Lon is not recognised and ends
    // at the latitude, as a missing mode does. The number 1 means the same as lon.
    const CASE cases[] = {
        {"geo:p::lon", longitude}, {"geo:p::Lon", latitude}, {"geo:p::lat", latitude},
        {"geo:p::1", longitude},   {"geo:p", latitude},       {"p", latitude},
    };
    for (const CASE& c : cases) EXPECT_EQ(Narrow(Read(c.inside)->GetText()), c.shown) << c.inside;
}

TEST_F(CombinedTextChunksTest, CoordinateFormatterFollowsModeAndFormat) {
    GCOOR position;
    position.latitude = DegreesToGcoor(47.5);
    position.longitude = DegreesToGcoor(19.25);
    Publish<GCOOR_VALUE_MODEL>("p")->Set(position);
    store_->SetGcoorFormatId(0);
    auto text = Read("geo:p::lon");
    auto* viewer = dynamic_cast<GCOOR_VIEWER*>(Chunk(*text));
    ASSERT_NE(viewer, nullptr);
    // The address is kept to tell whether a setter left the formatter alone or replaced it.
    const GCOOR_FORMATTER* formatter = viewer->GetFormatter();

    // The lon in the spec is mode 1 already, so this must neither replace the formatter nor hand
    // on a text.
    viewer->SetMode(1);
    EXPECT_EQ(viewer->GetFormatter(), formatter);
    EXPECT_EQ(text->updates, 1);

    // A new regional format must carry the mode over, so the longitude is still shown, now in form
    // 2.
    store_->SetGcoorFormatId(2);
    EXPECT_EQ(viewer->GetFormatter()->GetForm(), 2);
    EXPECT_EQ(viewer->GetMode(), 1);
    EXPECT_EQ(text->lastText, GcoorText(2, 1, position));
    EXPECT_EQ(text->updates, 2);

    // The other way round, a change of mode must keep form 2, which arrived after the chunk was
    // made.
    viewer->SetMode(0);
    EXPECT_EQ(viewer->GetFormatter()->GetForm(), 2);
    EXPECT_EQ(text->lastText, GcoorText(2, 0, position));
    EXPECT_EQ(text->updates, 3);
}

TEST_F(CombinedTextChunksTest, SpeedFormatIds) {
    Publish<INT_VALUE_MODEL>("v")->Set(100);
    INT_VALUE_MODEL* formatModel = Publish<INT_VALUE_MODEL>("fmt.id");
    formatModel->Set(1);
    store_->SetUnits(0);
    // Four ways to choose the unit: no format field follows the region, a number is fixed, a path
    // follows the value of that int model, and a path without a model falls back to the regional
    // unit.
    auto regional = Read("speed:v");
    auto fixed = Read("speed:v:2");
    auto followed = Read("speed:v:fmt.id:0:1");
    auto missingFormat = Read("speed:v:fmt.none");
    // If units 0 and 1 gave the same text, the checks after the regional change would prove
    // nothing.
    ASSERT_NE(SpeedText(0, 0, 0, 100), SpeedText(1, 0, 0, 100));
    EXPECT_EQ(Narrow(regional->GetText()), SpeedText(0, 0, 0, 100));
    EXPECT_EQ(Narrow(fixed->GetText()), SpeedText(2, 0, 0, 100));
    EXPECT_EQ(Narrow(followed->GetText()), SpeedText(1, 0, 1, 100));
    EXPECT_EQ(Narrow(missingFormat->GetText()), SpeedText(0, 0, 0, 100));

    // The two fields after the format model's path are mode 0 and display part 1.
    auto* followedViewer = CastViewer<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART>(Chunk(*followed));
    ASSERT_NE(followedViewer, nullptr);
    EXPECT_EQ(followedViewer->GetFormatId(), 1);
    EXPECT_EQ(followedViewer->GetMode(), 0);
    EXPECT_EQ(followedViewer->GetDisplayPart(), 1);

    // Reaches the chunk without a format and the one whose format model is missing. The fixed
    // chunk and the one with its own format model keep their texts, with no further update.
    store_->SetUnits(1);
    EXPECT_EQ(regional->lastText, SpeedText(1, 0, 0, 100));
    EXPECT_EQ(Narrow(fixed->GetText()), SpeedText(2, 0, 0, 100));
    EXPECT_EQ(fixed->updates, 1);
    EXPECT_EQ(CastViewer<FORMATBASED_VIEWER>(Chunk(*fixed))->GetFormatId(), 2);
    EXPECT_EQ(followed->updates, 1);
    EXPECT_EQ(missingFormat->lastText, SpeedText(1, 0, 0, 100));

    // The format model drives its chunk as the region drives the others, and the mode and part
    // from the spec must survive the new id.
    formatModel->Set(2);
    EXPECT_EQ(followedViewer->GetFormatId(), 2);
    EXPECT_EQ(followed->lastText, SpeedText(2, 0, 1, 100));
    EXPECT_EQ(followedViewer->GetMode(), 0);
    EXPECT_EQ(followedViewer->GetDisplayPart(), 1);
}

TEST_F(CombinedTextChunksTest, UnitSettersRemakeTheFormatterOnlyOnChange) {
    Publish<INT_VALUE_MODEL>("d")->Set(1500);
    store_->SetUnits(1);
    auto text = Read("dist:d::0:0");
    auto* viewer = dynamic_cast<DISTANCE_VIEWER*>(Chunk(*text));
    ASSERT_NE(viewer, nullptr);
    const UNIT_FORMATTER* formatter = viewer->GetFormatter();
    // Both values are 0 from the spec, so the same formatter must remain.
    viewer->SetDisplayPart(0);
    viewer->SetMode(0);
    EXPECT_EQ(viewer->GetFormatter(), formatter);
    EXPECT_EQ(text->updates, 1);

    viewer->SetDisplayPart(2);
    EXPECT_EQ(viewer->GetDisplayPart(), 2);
    // The formatter for the new part must keep the regional unit 1, which the empty format field
    // follows.
    EXPECT_EQ(viewer->GetFormatter()->GetUnit(), 1);
    WSTRING number;
    store_->CreateDistanceFormatter(1, 0, 2)->Format(1500, number);
    EXPECT_EQ(text->lastText, Narrow(number));
    EXPECT_EQ(text->updates, 2);
}

}  // namespace
}  // namespace viewer_test
