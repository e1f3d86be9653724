/*
 * Tests of two elevation-grid services, both looked up in a repository: one turns prediction
 * differences back into samples in place, the other resizes grids by fixed ratios and converts
 * floats to 16-bit integers. A fresh repository serves each test, and the services are released
 * before it is deleted. For resizing, the caller sets the ratio and supplies margins around the
 * source, because the filters read beyond the edges; unsuitable input shows up as an empty result.
 * The last test shares both services between threads that each use their own grids.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kvcore/implementation/repository.h"
#include "services/dem/ibilineardiffdecoder.h"
#include "services/dem/iresamplingcompressor.h"

namespace {

using DBLIB::DEM::IBILINEARDIFFDECODER;
using DBLIB::DEM::IRESAMPLINGCOMPRESSOR;
using DBLIB::DEM::PREDICTION_WEIGHTS;
using SAMPLES = std::vector<int16_t>;

// The two services through the repository, as their users find them.
class DemCodecsTest : public ::testing::Test {
protected:
    void SetUp() override {
        executable_ = MODULE_RECORD{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
        repository_ = new REPOSITORY(&executable_);
        // Both lookups come before the checks, so TearDown knows about either service even if the
        // other is missing.
        decoder_ = static_cast<IBILINEARDIFFDECODER*>(repository_->GetService(IBILINEARDIFFDECODER::NAME()));
        resampler_ = static_cast<IRESAMPLINGCOMPRESSOR*>(repository_->GetService(IRESAMPLINGCOMPRESSOR::NAME()));
        ASSERT_NE(decoder_, nullptr);
        ASSERT_NE(resampler_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, where a pointer may still be null.
        if (decoder_) repository_->ReleaseService(IBILINEARDIFFDECODER::NAME(), decoder_);
        if (resampler_) repository_->ReleaseService(IRESAMPLINGCOMPRESSOR::NAME(), resampler_);
        delete repository_;
    }

    // A float grid of the size with `margin` samples around it, every
    // sample (margins included) set by `value(x, y)`.
    template <typename F>
    static DEM_GRID_FLOAT FloatGrid(int32_t width, int32_t height, int32_t margin, F value) {
        DEM_GRID_FLOAT grid;
        // The stride and row count include the margins on both sides: 100 x 60 with a margin of 10
        // is stored as 120 x 80. This is an EXPECT because a function that returns a value cannot
        // use ASSERT.
        EXPECT_TRUE(grid.SetUp(width, height, width + 2 * margin, height + 2 * margin, margin, margin));
        // Coordinates are relative to the inner grid, so the margins lie at negative positions and
        // at width or height and beyond.
        for (int32_t y = -margin; y < height + margin; ++y) {
            for (int32_t x = -margin; x < width + margin; ++x) grid.At(x, y) = value(x, y);
        }
        return grid;
    }

    MODULE_RECORD executable_;
    REPOSITORY* repository_ = nullptr;
    IBILINEARDIFFDECODER* decoder_ = nullptr;
    IRESAMPLINGCOMPRESSOR* resampler_ = nullptr;
};

TEST_F(DemCodecsTest, TheServicesAnswerUnderTheirInterfaceNames) {
    EXPECT_STREQ(IBILINEARDIFFDECODER::NAME().text, "DBLIB::DEM::IBILINEARDIFFDECODER::NAME()");
    EXPECT_STREQ(IRESAMPLINGCOMPRESSOR::NAME().text, "DBLIB::DEM::IRESAMPLINGCOMPRESSOR::NAME()");
}

TEST_F(DemCodecsTest, DecodersAddTheirPredictionAndWrapAt16Bits) {
    SAMPLES bilinear{10, 2, 3, 4};
    decoder_->DecodeBilinear(bilinear.data(), 2, 2);
    // The first row and column add to their neighbour: 10 + 2 = 12 and 10 + 3 = 13. The last
    // sample adds 4 to the mean of 12 and 13, which is 12.5 and counts as 12.
    EXPECT_EQ(bilinear, (SAMPLES{10, 12, 13, 16}));

    SAMPLES weighted{10, 2, 3, 4};
    decoder_->DecodeWeighted(weighted.data(), 2, 2, PREDICTION_WEIGHTS{0, 128, 128});
    // Equal weights of 128 out of 256 predict the same 12.5, but here it counts as 13, hence 17
    // and not 16.
    EXPECT_EQ(weighted, (SAMPLES{10, 12, 13, 17}));

    SAMPLES planar{5, 1, 2, 3};
    decoder_->DecodePlanar(planar.data(), 2, 2);
    // The planar prediction is left plus above minus the corner: 7 + 6 - 5 = 8, and 8 + 3 = 11.
    EXPECT_EQ(planar, (SAMPLES{5, 6, 7, 11}));

    SAMPLES wrapping{32767, 1};
    decoder_->DecodeBilinear(wrapping.data(), 2, 1);
    EXPECT_EQ(wrapping, (SAMPLES{32767, -32768}));

    // Planar decoding of a 3 x 3 grid, of which two columns are decoded:
    // corner, first row, first column, then column 1 from row 1 down.
    SAMPLES partial{1, 1, 1, 1, 1, 2, 3, 9, 9};
    decoder_->DecodePlanar(partial.data(), 2, 3);
    // The input is read one after the other but written to grid positions. The first column
    // becomes 1, 2, 3; column 1 becomes 2, then 2 + 2 - 1 + 1 = 4, then 3 + 4 - 2 + 2 = 7. The
    // third column keeps the input values that happened to lie there: 1, 2 and 9.
    EXPECT_EQ(partial, (SAMPLES{1, 2, 1, 2, 4, 2, 3, 7, 9}));

    SAMPLES untouched{1, 2, 3, 4};
    decoder_->DecodeBilinear(untouched.data(), 0, 2);
    decoder_->DecodePlanar(untouched.data(), 3, 2);
    // The null call has no result to compare; it just has to return.
    decoder_->DecodeWeighted(nullptr, 2, 2, PREDICTION_WEIGHTS{1, 1, 1});
    EXPECT_EQ(untouched, (SAMPLES{1, 2, 3, 4})) << "empty sizes and more columns than rows decode nothing";
}

TEST_F(DemCodecsTest, MarginsOfTheRatios) {
    struct CASE {
        DEM_RATIO ratio;
        int32_t leading;
        int32_t trailing;
    };
    for (const CASE& c : {CASE{{3, 4}, 8, 8}, CASE{{1, 2}, 10, 10}, CASE{{2, 3}, 0, 0}}) {
        // Starting at -1 shows that the unsupported 2:3 really writes zeros and does not leave the
        // outputs alone.
        int32_t leading = -1;
        int32_t trailing = -1;
        resampler_->GetMargins(c.ratio, &leading, &trailing);
        EXPECT_EQ(leading, c.leading) << c.ratio.num << ":" << c.ratio.den;
        EXPECT_EQ(trailing, c.trailing) << c.ratio.num << ":" << c.ratio.den;
    }
    int32_t leading = 0;
    int32_t trailing = 0;
    resampler_->GetMaxMargins(&leading, &trailing);
    // The maximum is that of 1:2, so a source with margins of 10 will do for either supported
    // ratio.
    EXPECT_EQ(leading, 10);
    EXPECT_EQ(trailing, 10);
}

TEST_F(DemCodecsTest, ShrinkGivesTheRatiosSizeKeepsAConstantLevelAndRefusesWhatItCannotRead) {
    struct CASE {
        DEM_RATIO ratio;
        int32_t width;
        int32_t height;
        int32_t margin;
        int32_t outWidth;  // 0: empty
        int32_t outHeight;
    };
    // The refused cases each break one rule: 102 is not divisible by 4, margins of 7 and 9 are one
    // short of the 8 and 10 needed, and 2:3 is not supported although 99 and 60 divide by 3.
    const CASE cases[] = {
        {{1, 2}, 100, 60, 10, 50, 30}, {{3, 4}, 100, 60, 8, 75, 45}, {{3, 4}, 102, 60, 8, 0, 0},
        {{3, 4}, 100, 60, 7, 0, 0},    {{1, 2}, 100, 60, 9, 0, 0},   {{2, 3}, 99, 60, 10, 0, 0},
    };
    for (const CASE& c : cases) {
        const DEM_GRID_FLOAT source = FloatGrid(c.width, c.height, c.margin, [](int32_t, int32_t) { return 100.0f; });
        DEM_GRID_FLOAT result;
        // The ratio is an input carried by the result grid, so it has to be set before the call.
        result.ratio = c.ratio;
        resampler_->Shrink(source, result);
        EXPECT_EQ(result.width, c.outWidth) << c.ratio.num << ":" << c.ratio.den << " margin " << c.margin;
        EXPECT_EQ(result.height, c.outHeight) << c.ratio.num << ":" << c.ratio.den << " margin " << c.margin;
        if (c.outWidth == 0) {
            EXPECT_TRUE(result.samples.empty());
            continue;
        }
        EXPECT_EQ(result.xMargin, 1);
        EXPECT_EQ(result.stride, c.outWidth + 2);
        // The result has a margin of one sample, which must be filled as well, so the loops run
        // from -1 up to and including the size.
        for (int32_t y = -1; y <= c.outHeight; ++y) {
            for (int32_t x = -1; x <= c.outWidth; ++x) {
                ASSERT_FLOAT_EQ(result.At(x, y), 100.0f) << x << "," << y;
            }
        }
    }
}

TEST_F(DemCodecsTest, ShrinkFiltersFollowTheSourceAcrossPhases) {
    // A ramp along x: the 1:2 filter is symmetric around the pair it
    // shrinks, so sample i lies between source columns 2i and 2i + 1.
    const DEM_GRID_FLOAT ramp = FloatGrid(40, 8, 10, [](int32_t x, int32_t) { return float(x); });
    DEM_GRID_FLOAT half;
    half.ratio = {1, 2};
    resampler_->Shrink(ramp, half);
    ASSERT_EQ(half.width, 20);
    // Sample 3 is 6.5, halfway between columns 6 and 7. The first and last samples fit too because
    // the ramp goes on through the margins.
    for (int32_t i = 0; i < 20; ++i) EXPECT_NEAR(half.At(i, 3), 2 * i + 0.5f, 1e-4f) << i;
}

TEST_F(DemCodecsTest, EnlargeKeepsEqualRowsAndNeedsItsMargins) {
    for (DEM_RATIO ratio : {DEM_RATIO{3, 4}, DEM_RATIO{1, 2}}) {
        DEM_GRID_INT16 source;
        ASSERT_TRUE(source.SetUp(6, 6, 8, 8, 1, 1));
        source.ratio = ratio;
        // Every row holds the same values (margins included).
        for (int32_t y = -1; y <= 6; ++y) {
            // The spike in column 2 may spread along a row, but equal rows must stay equal. The
            // test therefore compares rows with each other and expects no particular values.
            for (int32_t x = -1; x <= 6; ++x) source.At(x, y) = int16_t(x == 2 ? 500 : -7);
        }
        DEM_GRID_INT16 result;
        resampler_->Enlarge(source, result);
        // Whole blocks are enlarged: 6 / 3 * 4 = 8 for 3:4 and 6 / 1 * 2 = 12 for 1:2.
        const int32_t size = 6 / ratio.num * ratio.den;
        ASSERT_EQ(result.width, size);
        ASSERT_EQ(result.height, size);
        EXPECT_EQ(result.xMargin, 0);
        for (int32_t y = 1; y < size; ++y) {
            for (int32_t x = 0; x < size; ++x) ASSERT_EQ(result.At(x, y), result.At(x, 0)) << x << "," << y;
        }
        // A constant row stays constant.
        source.samples.assign(source.samples.size(), int16_t(-300));
        resampler_->Enlarge(source, result);
        for (int16_t sample : result.samples) ASSERT_EQ(sample, -300);

        DEM_GRID_INT16 tight;
        ASSERT_TRUE(tight.SetUp(6, 6, 6, 6, 0, 0));
        tight.ratio = ratio;
        // The result still holds the previous grid here, so being empty afterwards means that
        // Enlarge cleared it.
        resampler_->Enlarge(tight, result);
        EXPECT_TRUE(result.IsEmpty()) << "a source without margins gives an empty result";
    }
    DEM_GRID_INT16 odd;
    ASSERT_TRUE(odd.SetUp(6, 6, 8, 8, 1, 1));
    odd.ratio = {2, 3};
    DEM_GRID_INT16 result;
    resampler_->Enlarge(odd, result);
    EXPECT_TRUE(result.IsEmpty()) << "an unsupported ratio";
}

TEST_F(DemCodecsTest, ToInt16RoundsHalfUpWrapsAndKeepsLayoutAndRatio) {
    const float values[] = {2.5f, -2.5f, 32767.6f, -0.4f, 1e30f, 40000.0f};
    // Rounding is the floor of the value plus one half, so -2.5 gives -2. 32767.6 rounds to 32768
    // and wraps to -32768, 40000 wraps to -25536, and 1e30, far outside the integer range, gives
    // 0.
    const int16_t expected[] = {3, -2, -32768, 0, 0, int16_t(40000 - 65536)};
    DEM_GRID_FLOAT source;
    ASSERT_TRUE(source.SetUp(2, 1, 4, 3, 1, 1));
    source.ratio = {3, 4};
    // Filled by storage index: six of the 4 x 3 = 12 samples, while the inner grid has only two,
    // so margins must be converted as well.
    for (size_t i = 0; i < 6; ++i) source.samples[i] = values[i];
    DEM_GRID_INT16 result;
    resampler_->ToInt16(source, result);
    EXPECT_EQ(result.stride, 4);
    EXPECT_EQ(result.rows, 3);
    EXPECT_EQ(result.xMargin, 1);
    EXPECT_EQ(result.ratio.num, 3);
    EXPECT_EQ(result.ratio.den, 4);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(result.samples[i], expected[i]) << values[i];
}

TEST_F(DemCodecsTest, CallsFromSeveralThreadsWorkOnTheirOwnGrids) {
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed, and the check is made once on
    // the main thread.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t, &failures]() {
            for (int round = 0; round < 50; ++round) {
                SAMPLES grid{int16_t(10 + t), 2, 3, 4};
                decoder_->DecodeBilinear(grid.data(), 2, 2);
                const DEM_GRID_FLOAT source = FloatGrid(16, 16, 10, [t](int32_t, int32_t) { return float(t); });
                DEM_GRID_FLOAT half;
                half.ratio = {1, 2};
                resampler_->Shrink(source, half);
                // The second sample decodes to (10 + t) + 2 = 12 + t, so a mix-up between threads
                // would show in the value.
                if (grid[1] != 12 + t || half.width != 8 || half.At(3, 3) != float(t)) ++failures[size_t(t)];
            }
        });
    }
    // The threads refer to failures and to the fixture, so they must have ended before the counts
    // are read and the test returns.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
