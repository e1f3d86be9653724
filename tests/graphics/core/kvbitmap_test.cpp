/*
 * Tests KVBITMAP: its byte accounting, the filling of its planes, and the handover of pixel
 * storage by detach, clone and take-over. The expected sizes start from a fixed 120 bytes for the
 * object and add the storage it holds, so they can be worked out from width, height and row count.
 * A recording drawer is installed for the length of a test and collects the bitmaps it is told to
 * forget. When that list is checked matters, because destroying a bitmap adds an entry too.
 */
#include "graphics/core/kvbitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/core/sprite_drawer.h"
#include "tests/graphics/core/run_length_block.h"

namespace kvbitmap_test {

namespace {

using graphics_test::AlphaAt;
using graphics_test::ColourAt;
using graphics_test::MakeCompressed;
using graphics_test::RUN_LENGTH_IMAGE;

// The addresses are kept for comparison and are not dereferenced, so an entry may outlive its
// bitmap.
class RECORDING_DRAWER : public ISPRITE_DRAWER {
public:
    void ForgetBitmap(const KVBITMAP* bitmap) override { forgotten.push_back(bitmap); }
    std::vector<const KVBITMAP*> forgotten;
};

class KvBitmapTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the list starts empty. The locals of a
    // test body are destroyed before TearDown, so their destructors still reach this drawer.
    void SetUp() override { SetSpriteDrawer(&drawer_); }
    // Unhooks the drawer before the fixture, and drawer_ with it, is destroyed; otherwise the
    // global pointer would dangle.
    void TearDown() override { SetSpriteDrawer(nullptr); }

    // Height 4, width 10, a 100-byte block and a row table.
    static std::unique_ptr<KVBITMAP> CompressedOfHeight4() {
        std::unique_ptr<KVBITMAP> bitmap(new KVBITMAP());
        bitmap->SetFlags(KVBITMAP::FLAG_COMPRESSED);
        bitmap->SetDimensions(10, 4);
        PLANE_PTR<void> block(AllocPlaneBytes(100));
        // Zeroed so that a write into the block shows: the fill test reads byte 0 back and expects
        // 0.
        std::memset(block.get(), 0, 100);
        bitmap->SetColorData(std::move(block));
        bitmap->SetDataSize(100);
        PLANE_PTR<uint32_t> rows = AllocPlane<uint32_t>(4);
        for (int i = 0; i < 4; ++i) rows.get()[i] = 90;
        bitmap->SetRowTable(std::move(rows));
        return bitmap;
    }

    RECORDING_DRAWER drawer_;
};

TEST_F(KvBitmapTest, AccountsTheObjectAndEveryPlaneItHolds) {
    KVBITMAP empty;
    EXPECT_EQ(empty.GetSize(), 120u);
    EXPECT_EQ(empty.GetIdLow(), 0xFFFFFFFFu);
    EXPECT_EQ(empty.GetIdHigh(), 0xFFFFFFFFu);

    KVBITMAP planes;
    planes.CreatePlanes(10, 10, true);
    // 120 for the object, 10 * 10 * 2 = 200 for colour and 10 * 10 = 100 for alpha.
    EXPECT_EQ(planes.GetSize(), 420u);
    EXPECT_EQ(planes.GetColorBytes(), 200u);
    EXPECT_EQ(planes.GetAlphaBytes(), 100u);
    planes.CreateColor(10, 10, 0x1234);
    EXPECT_EQ(planes.GetSize(), 320u) << "the alpha plane is gone";

    std::unique_ptr<KVBITMAP> compressed = CompressedOfHeight4();
    // 120 for the object, 100 for the block and 4 row entries of 4 bytes.
    EXPECT_EQ(compressed->GetSize(), 236u);
    // An alpha plane stored on a compressed bitmap is not counted.
    compressed->SetAlphaData(AllocPlane<uint8_t>(40));
    EXPECT_EQ(compressed->GetSize(), 236u);
    // Clearing the compressed bit recounts: the block is now a 10 x 4 plane.
    compressed->SetFlags(0);
    // Colour is now counted from the dimensions, 10 * 4 * 2 = 80, not from the 100 bytes set as
    // data size; alpha adds 40 and the row table 4 * 4 = 16.
    EXPECT_EQ(compressed->GetSize(), 120u + 80u + 40u + 16u);
    compressed->SetDimensions(10, 2);
    // The count follows the stated dimensions though no storage was replaced: half the rows give
    // 40, 20 and 2 * 4 = 8.
    EXPECT_EQ(compressed->GetSize(), 120u + 40u + 20u + 8u);

    std::unique_ptr<KVBITMAP> cut = planes.CutWrapped(4, 0, 0);
    ASSERT_NE(cut, nullptr);
    // A cut bitmap stays out of the accounting, so its sizes read 0 even though it exists.
    EXPECT_FALSE(cut->IsAccounted());
    EXPECT_EQ(cut->GetSize(), 0u);
    EXPECT_EQ(cut->GetAccountedTotal(), 0u);
}

TEST_F(KvBitmapTest, CreationFillsThePlanesItMakes) {
    KVBITMAP bitmap;
    bitmap.CreateFilled(3, 2, 0xABCD, 0x1F10);
    ASSERT_NE(bitmap.GetColorPlane(), nullptr);
    ASSERT_NE(bitmap.GetAlphaPlane(), nullptr);
    EXPECT_EQ(bitmap.GetPitch(), 3);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bitmap.GetColorPlane()[i], 0xABCD);
        EXPECT_EQ(bitmap.GetAlphaPlane()[i], 0x10) << "the low 8 bits of the alpha";
    }
    bitmap.Fill(0x0001, 7);
    EXPECT_EQ(ColourAt(bitmap, 2, 1), 0x0001);
    EXPECT_EQ(AlphaAt(bitmap, 2, 1), 7);

    // A fill never writes into a compressed block.
    std::unique_ptr<KVBITMAP> compressed = CompressedOfHeight4();
    compressed->Fill(0xFFFF, 32);
    EXPECT_EQ(compressed->GetDataBlock()[0], 0);
}

TEST_F(KvBitmapTest, DetachingAPlaneHandsItBackAndStopsCountingIt) {
    KVBITMAP bitmap;
    bitmap.CreateFilled(4, 4, 0x1111, 32);
    // Taken before the detach, because GetColorPlane is null afterwards.
    uint16_t* plane = bitmap.GetColorPlane();
    PLANE_PTR<void> detached = bitmap.DetachColorData();
    EXPECT_EQ(detached.get(), plane);
    EXPECT_EQ(bitmap.GetColorPlane(), nullptr);
    EXPECT_EQ(bitmap.GetSize(), 120u + 16u);
    bitmap.SetColorData(std::move(detached));
    EXPECT_EQ(bitmap.GetSize(), 120u + 32u + 16u);
}

TEST_F(KvBitmapTest, CloneCopiesPlanesOrBlockWithoutTheCacheId) {
    KVBITMAP plain;
    plain.CreateFilled(5, 3, 0x1234, 9);
    plain.SetFlags(KVBITMAP::FLAG_ALPHA | KVBITMAP::FLAG_COLOR_KEY);
    plain.SetId(7, 8);
    std::unique_ptr<KVBITMAP> copy = plain.Clone();
    EXPECT_EQ(copy->GetIdLow(), 0xFFFFFFFFu);
    EXPECT_EQ(copy->GetIdHigh(), 0xFFFFFFFFu);
    EXPECT_EQ(copy->GetFlags(), plain.GetFlags());
    EXPECT_NE(copy->GetColorPlane(), plain.GetColorPlane());
    EXPECT_EQ(std::memcmp(copy->GetColorPlane(), plain.GetColorPlane(), 30), 0);
    EXPECT_EQ(std::memcmp(copy->GetAlphaPlane(), plain.GetAlphaPlane(), 15), 0);
    EXPECT_EQ(copy->GetSize(), plain.GetSize());

    RUN_LENGTH_IMAGE image;
    image.palette = {0x0000, 0xF800};
    image.rows = {{1, 1}, {0, 1}};
    image.width = 2;
    image.height = 2;
    std::unique_ptr<KVBITMAP> compressed = MakeCompressed(image);
    std::unique_ptr<KVBITMAP> compressedCopy = compressed->Clone();
    ASSERT_TRUE(compressedCopy->IsCompressed());
    // Different addresses with equal bytes show that the block was duplicated, so expanding the
    // copy below leaves the original alone.
    EXPECT_NE(compressedCopy->GetDataBlock(), compressed->GetDataBlock());
    EXPECT_EQ(std::memcmp(compressedCopy->GetDataBlock(), compressed->GetDataBlock(), compressed->GetDataSize()), 0);
    EXPECT_EQ(compressedCopy->GetRowTable()[1], compressed->GetRowTable()[1]);
    EXPECT_EQ(compressedCopy->GetPaletteCount(), 2);
    EXPECT_EQ(compressedCopy->GetSize(), compressed->GetSize());
    compressedCopy->Decompress();
    // Row 1 is {0, 1}, so column 1 takes palette entry 1, 0xF800. The copy needs its block, row
    // table and palette intact for that.
    EXPECT_EQ(ColourAt(*compressedCopy, 1, 1), 0xF800);
}

TEST_F(KvBitmapTest, TakeOverMovesThePixelsAndTheCountedBytes) {
    KVBITMAP source;
    source.CreateFilled(6, 6, 0x4321, 20);
    source.SetHue(3);
    uint16_t* pixels = source.GetColorPlane();
    // Read first, since the take-over leaves the source with 120. Here it is 120 + 72 + 36 = 228.
    const uint32_t sourceSize = source.GetSize();

    KVBITMAP target;
    target.CreateColor(2, 2, 0);
    target.TakeOver(source);
    EXPECT_EQ(target.GetColorPlane(), pixels);
    EXPECT_EQ(target.GetWidth(), 6);
    EXPECT_EQ(target.GetHue(), 3);
    EXPECT_EQ(target.GetSize(), sourceSize);
    EXPECT_EQ(source.GetColorPlane(), nullptr);
    EXPECT_EQ(source.GetAlphaPlane(), nullptr);
    EXPECT_EQ(source.GetSize(), 120u);
    // One entry, for the target whose old 2 x 2 pixels were replaced; the source is not reported.
    // The check runs before either local is destroyed.
    ASSERT_EQ(drawer_.forgotten.size(), 1u);
    EXPECT_EQ(drawer_.forgotten[0], &target);
}

TEST_F(KvBitmapTest, DestructionTellsTheDrawer) {
    const KVBITMAP* address = nullptr;
    {
        KVBITMAP bitmap;
        address = &bitmap;
    }
    ASSERT_EQ(drawer_.forgotten.size(), 1u);
    EXPECT_EQ(drawer_.forgotten[0], address);
}

TEST_F(KvBitmapTest, DescribesItsColourPlaneAsADrawingTarget) {
    KVBITMAP bitmap;
    bitmap.CreateColor(7, 3, 0);
    BITMAP_TARGET target;
    BITMAP_CLIP clip;
    // Filled with a pattern that is not zero, so a field left unwritten, the reserved words
    // included, fails the checks below.
    std::memset(&target, 0xAA, sizeof target);
    std::memset(&clip, 0xAA, sizeof clip);
    bitmap.DescribeAsTarget(&target, &clip);
    EXPECT_EQ(target.bitsPerPixel, 16);
    EXPECT_EQ(target.bytesPerPixel, 2);
    EXPECT_EQ(target.rowBytes, 14);
    EXPECT_EQ(target.pixels, bitmap.GetColorPlane());
    EXPECT_EQ(target.reserved[0], 0);
    EXPECT_EQ(target.reserved[1], 0);
    EXPECT_EQ(target.width, 7);
    EXPECT_EQ(target.height, 3);
    for (int32_t word : clip.reserved) EXPECT_EQ(word, 0);
    EXPECT_EQ(clip.width, 7);
    EXPECT_EQ(clip.height, 3);
}

}  // namespace

}  // namespace kvbitmap_test
