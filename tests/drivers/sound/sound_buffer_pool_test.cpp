/*
 * Drives the pool through tables of short sequences and checks where blocks land, what they hold
 * and which free blocks remain. Run plays one case on a new pool and fills each block with its id,
 * so that a reallocation can be checked for keeping the contents. It then compares the free list,
 * frees what is still held and expects the arena to be one free block again. The expected sizes
 * are built from Block and the header size, because each arena block also takes its header from
 * the arena.
 */
#include "drivers/sound/sound_buffer_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace sound_buffer_pool_test {

// One step of a sequence: 'a' allocates bytes as block id, 'f' frees it,
// 'r' reallocates it to bytes and expects it to stay, 'm' expects it to
// move; checks: 'h' the block came from the heap, 'p' it lies in the
// arena, 's' its usable size is bytes, '=' it sits where block bytes sat.
struct STEP {
    char op;
    int id;
    // Not read for 'f', 'h' and 'p', where the tables put 0.
    int32_t bytes;
};

struct CASE {
    const char* name;
    int32_t arena;
    std::vector<STEP> steps;
    // Whole sizes with the header counted, unlike BlockSize: an untouched arena of 4096 would list
    // 4096.
    std::vector<int32_t> freeSizes;  // afterwards, in free-list order
};

class SoundBufferPoolTest : public testing::Test {
protected:
    // The bytes a block of n usable bytes takes.
    static int32_t Block(int32_t n) { return ((n + 15) & ~15) + SOUND_BUFFER_POOL::BLOCK_HEADER_SIZE; }

    void Run(const CASE& c) {
        SCOPED_TRACE(c.name);
        SOUND_BUFFER_POOL pool;
        pool.CreateArena(c.arena);
        std::map<int, void*> blocks;
        std::map<int, void*> freed;
        for (const STEP& step : c.steps) {
            SCOPED_TRACE(testing::Message() << step.op << step.id);
            // The lookup adds a null entry for an id not seen before, so a check step on a block
            // that was never allocated would upset the in-use count below.
            void*& block = blocks[step.id];
            switch (step.op) {
            case 'a':
                block = pool.Alloc(step.bytes);
                // A failed ASSERT leaves only Run, so the remaining cases are still played.
                ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
                ASSERT_GE(pool.BlockSize(block), step.bytes);
                // Fills all usable bytes and not just those asked for, since the whole of it is
                // compared after a reallocation.
                std::memset(block, step.id, static_cast<size_t>(pool.BlockSize(block)));
                break;
            case 'f':
                pool.Free(block);
                // Saved before the erase, which destroys the entry that block refers to.
                freed[step.id] = block;
                blocks.erase(step.id);
                break;
            case 'r':
            case 'm': {
                // Read before Realloc, after which the old address may be gone. All of the old
                // bytes are compared, so a step must not make the block smaller: {'r', 1, 50}
                // passes because its block stays at 112.
                const int32_t kept = pool.BlockSize(block);
                void* after = pool.Realloc(block, step.bytes);
                EXPECT_EQ(after == block, step.op == 'r');
                ASSERT_GE(pool.BlockSize(after), step.bytes);
                const std::string expected(static_cast<size_t>(kept), static_cast<char>(step.id));
                EXPECT_EQ(std::string(static_cast<char*>(after), static_cast<size_t>(kept)), expected);
                block = after;
                std::memset(block, step.id, static_cast<size_t>(pool.BlockSize(block)));
                break;
            }
            case 'h':
                EXPECT_TRUE(pool.IsHeapBlock(block));
                break;
            case 'p':
                EXPECT_FALSE(pool.IsHeapBlock(block));
                break;
            case 's':
                EXPECT_EQ(pool.BlockSize(block), step.bytes);
                break;
            case '=':
                EXPECT_EQ(block, freed[step.bytes]);
                break;
            }
        }
        EXPECT_EQ(pool.GetFreeBlockSizes(), c.freeSizes);
        EXPECT_EQ(pool.GetInUseCount(), static_cast<int32_t>(blocks.size()));
        // Goes by ascending id, whatever order the blocks lie in, so the single free block
        // expected below depends on neighbours merging.
        for (auto& entry : blocks) pool.Free(entry.second);
        EXPECT_EQ(pool.GetInUseCount(), 0);
        const int32_t arena = pool.GetArenaSize();
        EXPECT_EQ(pool.GetFreeBlockSizes(), arena > 0 ? std::vector<int32_t>{arena} : std::vector<int32_t>{});
    }
};

// Blocks are cut from the end of a free block, so block 1 lies behind block 2 and is the neighbour
// that block 2 grows into. Two blocks of 100 take 2 * (112 + H). Growing to 200 takes 208 + H and
// leaves 16 + H, enough to split; growing to 240 leaves H - 16, so the neighbour is absorbed whole
// and 224 + H bytes become usable.
TEST_F(SoundBufferPoolTest, Sequences) {
    const int32_t H = SOUND_BUFFER_POOL::BLOCK_HEADER_SIZE;
    const int32_t A = 4096;
    // In the case without a split, block 1 takes A - 112 - 2 * H with its header, which leaves 112
    // + 2 * H. Block 2 needs 112 + H of that; the H left over could hold only a header, so it goes
    // to block 2, whose usable size becomes 112 + H, the same as Block(112). With block 1 smaller
    // by 16, H + 16 is left over and becomes a free block.
    const CASE cases[] = {
        {"pool_size 0: every block comes from the heap and goes back", 0,
         {{'a', 1, 100}, {'a', 2, 5000}, {'h', 1, 0}, {'h', 2, 0}, {'f', 1, 0}}, {}},
        {"an arena smaller than a block header is none", H - 16, {{'a', 1, 10}, {'h', 1, 0}}, {}},
        {"what the arena cannot hold comes from the heap", 1024,
         {{'a', 1, 2000}, {'a', 2, 100}, {'h', 1, 0}, {'p', 2, 0}}, {1024 - Block(100)}},
        {"a split keeps the free block's front", A, {{'a', 1, 100}, {'p', 1, 0}}, {A - Block(100)}},
        {"an exact fit is taken whole", A,
         {{'a', 1, 100}, {'a', 2, 100}, {'f', 1, 0}, {'a', 3, 100}, {'=', 3, 1}}, {A - 2 * Block(100)}},
        {"no split when only one header would remain", A,
         {{'a', 1, A - Block(112) - H - H}, {'a', 2, 112}, {'s', 2, Block(112)}}, {}},
        {"a split when more than one header remains", A,
         {{'a', 1, A - Block(112) - H - H - 16}, {'a', 2, 112}, {'s', 2, 112}}, {H + 16}},
        {"freeing three neighbours first, last, middle leaves one block", A,
         {{'a', 1, 100}, {'a', 2, 200}, {'a', 3, 300}, {'f', 1, 0}, {'f', 3, 0}, {'f', 2, 0}}, {A}},
        {"Realloc grows in place and splits the free neighbour", A,
         {{'a', 1, 100}, {'a', 2, 100}, {'f', 1, 0}, {'r', 2, 200}, {'s', 2, 208}},
         {2 * Block(100) - Block(200), A - 2 * Block(100)}},
        {"Realloc absorbs a neighbour that would leave one header", A,
         {{'a', 1, 100}, {'a', 2, 100}, {'f', 1, 0}, {'r', 2, 240}, {'s', 2, 2 * Block(100) - H}},
         {A - 2 * Block(100)}},
        {"Realloc moves past a neighbour in use", A,
         {{'a', 1, 100}, {'a', 2, 100}, {'m', 2, 200}, {'p', 2, 0}},
         {Block(100), A - 2 * Block(100) - Block(200)}},
        {"Realloc keeps a block that is large enough", A, {{'a', 1, 100}, {'r', 1, 50}}, {A - Block(100)}},
        {"Realloc of a heap block moves it", 0, {{'a', 1, 100}, {'m', 1, 1000}, {'h', 1, 0}}, {}},
    };
    for (const CASE& c : cases) Run(c);
}

TEST_F(SoundBufferPoolTest, ArenasAreWholeMultiplesOfSixteen) {
    struct CASE {
        int32_t bytes;
        int32_t arena;
    };
    const int32_t H = SOUND_BUFFER_POOL::BLOCK_HEADER_SIZE;
    // 1030 rounds down to 1024. H is itself a multiple of 16, so H - 1 rounds down to H - 16, less
    // than a header, and gives no arena.
    const CASE cases[] = {{0, 0}, {-1024, 0}, {1024, 1024}, {1030, 1024}, {H, H}, {H - 1, 0}};
    for (const CASE& c : cases) {
        SOUND_BUFFER_POOL pool;
        pool.CreateArena(c.bytes);
        EXPECT_EQ(pool.GetArenaSize(), c.arena) << c.bytes;
    }
}

}  // namespace sound_buffer_pool_test
