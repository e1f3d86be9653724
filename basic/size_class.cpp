/*
 * Hands out and takes back equal blocks within a page, and keeps each class's pages in linked
 * lists. A page must go through Init before use, which lays out header, bitmap and blocks from the
 * class table. Taking and returning blocks changes only the bitmap and the scan hint; the free
 * count and the move between lists are separate steps that the caller has to keep in line with
 * them. The list operations trust that a page is on the list they are told to take it from.
 */
#include "basic/size_class.h"

#include <array>
#include <cstring>
#include <utility>

// FirstBlockOffset counts 32 header bytes while Bitmap() starts at this + 1; the two agree only
// while the header has exactly this size.
static_assert(sizeof(SIZE_CLASS_PAGE) == 32, "size-class page header layout");

// Block bytes, blocks per page, page bytes. Classes 0-11 are rounded up to
// aligned sizes (8, 16, 32, 48, 64); every class holds as many blocks as fit
// in the page bytes of its unrounded 4-byte-aligned layout:
//
//   class  request   block  blocks  page        class  request    block  blocks  page
//    0       0..4       8    500    4096         21    321..384     384     9    3504
//    1       5..8       8    500    4096         22    385..448     448     8    3632
//    2       9..12     16    251    4080         23    449..512     512     6    3120
//    3      13..16     16    251    4080         24    513..640     640     5    3248
//    4      17..20     32    126    4080         25    641..768     768     4    3120
//    5      21..24     32    126    4080         26    769..896     896     3    2736
//    6      25..28     32    125    4048         27    897..1024   1024     6    6192
//    7      29..32     32    125    4048         28   1025..1280   1280     5    6448
//    8      33..40     48     84    4080         29   1281..1536   1536     4    6192
//    9      41..48     48     83    4032         30   1537..1792   1792     3    5424
//   10      49..56     64     62    4016         31   1793..2048   2048     6   12336
//   11      57..64     64     62    4016         32   2049..2560   2560     5   12848
//   12      65..80     80     49    3968         33   2561..3072   3072     4   12336
//   13      81..96     96     41    3984         34   3073..3584   3584     3   10800
//   14      97..112   112     35    3968         35   3585..4095   4096     2    8240
//   15     113..128   128     30    3888         36   none        5120     2   10288
//   16     129..160   160     24    3888         37   none        6144     1    6192
//   17     161..192   192     20    3888         38   none        7168     1    7216
//   18     193..224   224     17    3856         39   none        8192     2   16432
//   19     225..256   256     14    3632         40   none       10240     2   20528
//   20     257..320   320     11    3568         41   none       12288     1   12336
constexpr SIZE_CLASS_INFO SIZE_CLASS_TABLE[SIZE_CLASS_COUNT] = {
    {8, 500, 4096},     {8, 500, 4096},     {16, 251, 4080},    {16, 251, 4080},    {32, 126, 4080},
    {32, 126, 4080},    {32, 125, 4048},    {32, 125, 4048},    {48, 84, 4080},     {48, 83, 4032},
    {64, 62, 4016},     {64, 62, 4016},     {80, 49, 3968},     {96, 41, 3984},     {112, 35, 3968},
    {128, 30, 3888},    {160, 24, 3888},    {192, 20, 3888},    {224, 17, 3856},    {256, 14, 3632},
    {320, 11, 3568},    {384, 9, 3504},     {448, 8, 3632},     {512, 6, 3120},     {640, 5, 3248},
    {768, 4, 3120},     {896, 3, 2736},     {1024, 6, 6192},    {1280, 5, 6448},    {1536, 4, 6192},
    {1792, 3, 5424},    {2048, 6, 12336},   {2560, 5, 12848},   {3072, 4, 12336},   {3584, 3, 10800},
    {4096, 2, 8240},    {5120, 2, 10288},   {6144, 1, 6192},    {7168, 1, 7216},    {8192, 2, 16432},
    {10240, 2, 20528},  {12288, 1, 12336},
};

namespace {

// Expands to one reciprocal for each table entry, in table order, so that one class index serves
// both arrays.
template <size_t... K>
constexpr std::array<uint32_t, sizeof...(K)> Reciprocals(std::index_sequence<K...>) {
    return {{BlockReciprocal(SIZE_CLASS_TABLE[K].blockBytes)...}};
}

// BlockInUse may read a word without the lock while the lock holder rewrites it for another block;
// with plain accesses that would be a data race.
uint32_t LoadWord(const uint32_t* word) { return __atomic_load_n(word, __ATOMIC_RELAXED); }
void StoreWord(uint32_t* word, uint32_t value) { __atomic_store_n(word, value, __ATOMIC_RELAXED); }

}  // namespace

const std::array<uint32_t, SIZE_CLASS_COUNT> SIZE_CLASS_RECIPROCAL = Reciprocals(std::make_index_sequence<SIZE_CLASS_COUNT>());

void SIZE_CLASS_PAGE::Init(uint32_t index) {
    const SIZE_CLASS_INFO& info = SIZE_CLASS_TABLE[index];
    next = prev = nullptr;
    blockWords = uint16_t(info.blockBytes / 4);
    blockCount = info.blocksPerPage;
    freeCount = info.blocksPerPage;
    classIndex = uint8_t(index);
    scanHint = 0;
    // Needs blockCount set above. For class 20, 11 blocks take one bitmap word: 32 + 4 rounds up
    // to 48, and 48 + 11 * 320 gives the 3568 page bytes of the table.
    firstBlock = reinterpret_cast<uint8_t*>(this) + FirstBlockOffset(blockCount);
    std::memset(Bitmap(), 0, 4 * ((blockCount + 31) / 32));
}

// Searches from the hint for the first word with a clear bit. Null means the page is full;
// freeCount is neither consulted nor changed.
void* SIZE_CLASS_PAGE::TakeBlock() {
    uint32_t* bitmap = Bitmap();
    const uint32_t words = (blockCount + 31u) / 32;
    for (uint32_t w = scanHint; w < words; ++w) {
        const uint32_t bits = LoadWord(&bitmap[w]);
        // Skipping full words also keeps zero away from __builtin_ctz, whose result is undefined
        // for it.
        if (bits == 0xFFFFFFFFu) continue;
        scanHint = uint8_t(w);
        const uint32_t bit = uint32_t(__builtin_ctz(~bits));
        const uint32_t index = w * 32 + bit;
        // Bits past the last block stay clear, so a full page can still show one in its last word.
        // With 11 blocks in use the word is 0x7FF, the lowest clear bit is 11, and the search
        // ends.
        if (index >= blockCount) break;
        StoreWord(&bitmap[w], bits | (1u << bit));
        return firstBlock + size_t(index) * BlockBytes();
    }
    return nullptr;
}

int32_t SIZE_CLASS_PAGE::IndexOf(const void* p) const {
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = reinterpret_cast<uintptr_t>(firstBlock);
    // The range is checked at full pointer width, so the narrowing to 32 bits below loses nothing.
    if (address < first || address - first >= size_t(blockCount) * BlockBytes()) return -1;
    const uint32_t offset = uint32_t(address - first);
    const uint32_t index = DivideByReciprocal(offset, SIZE_CLASS_RECIPROCAL[classIndex]);
    // Multiplying back rejects pointers into the middle of a block. With 48-byte blocks offset 96
    // gives index 2 and matches, while offset 100 also gives 2 but 96 differs from 100.
    if (size_t(index) * BlockBytes() != offset) return -1;
    return int32_t(index);
}

bool SIZE_CLASS_PAGE::BlockInUse(const void* p) const {
    const int32_t index = IndexOf(p);
    if (index < 0) return false;
    const uint32_t* word = reinterpret_cast<const uint32_t*>(this + 1) + index / 32;
    return (LoadWord(word) >> (index % 32)) & 1;
}

bool SIZE_CLASS_PAGE::ReturnBlock(const void* p) {
    const int32_t index = IndexOf(p);
    if (index < 0) return false;
    uint32_t* word = &Bitmap()[index / 32];
    const uint32_t bits = LoadWord(word);
    const uint32_t mask = 1u << (index % 32);
    // A clear bit means the block is already free, so returning it twice fails and changes
    // nothing.
    if (!(bits & mask)) return false;
    StoreWord(word, bits & ~mask);
    // Keeps the hint's promise that earlier words are full. With the hint at 3, freeing block 40
    // in word 1 lowers it to 1; otherwise TakeBlock would pass over that block.
    if (uint32_t(index / 32) < scanHint) scanHint = uint8_t(index / 32);
    return true;
}

// Forgets the pages without touching them, and leaves blockWords and index as they are.
void SIZE_CLASS::Clear() {
    full = nullptr;
    available = nullptr;
    availableLast = nullptr;
    availableCount = 0;
}

// Adds at the tail without comparing, so the order by free count holds only if the page has at
// least as many free blocks as the current last one.
void SIZE_CLASS::AppendAvailable(SIZE_CLASS_PAGE* page) {
    page->next = nullptr;
    page->prev = availableLast;
    if (availableLast) {
        availableLast->next = page;
    } else {
        available = page;
    }
    availableLast = page;
    ++availableCount;
}

namespace {

// Shared by both lists, so it knows nothing of availableLast or availableCount; callers working on
// the available list must update those.
void PushFront(SIZE_CLASS_PAGE*& head, SIZE_CLASS_PAGE* page) {
    page->prev = nullptr;
    page->next = head;
    if (head) head->prev = page;
    head = page;
}

void Unlink(SIZE_CLASS_PAGE*& head, SIZE_CLASS_PAGE* page) {
    if (page->prev) {
        page->prev->next = page->next;
    } else {
        head = page->next;
    }
    if (page->next) page->next->prev = page->prev;
    page->next = page->prev = nullptr;
}

}  // namespace

void SIZE_CLASS::PushAvailable(SIZE_CLASS_PAGE* page) {
    PushFront(available, page);
    // No successor after the push means the list was empty, so the page is also its last.
    if (!page->next) availableLast = page;
    ++availableCount;
}

void SIZE_CLASS::PushFull(SIZE_CLASS_PAGE* page) { PushFront(full, page); }

void SIZE_CLASS::UnlinkAvailable(SIZE_CLASS_PAGE* page) {
    // Must come before Unlink, which clears page->prev.
    if (availableLast == page) availableLast = page->prev;
    Unlink(available, page);
    --availableCount;
}

void SIZE_CLASS::UnlinkFull(SIZE_CLASS_PAGE* page) { Unlink(full, page); }

// Walks only towards the tail, which suits a page that gained free blocks. With counts 3, 5, 8,
// when the first grows to 6 it moves between 5 and 8. Pages with an equal count are not passed,
// and availableCount stays the same because the page never leaves the list for good.
void SIZE_CLASS::Resort(SIZE_CLASS_PAGE* page) {
    SIZE_CLASS_PAGE* after = page->next;
    if (!after || after->freeCount >= page->freeCount) return;
    while (after->next && after->next->freeCount < page->freeCount) after = after->next;
    // The page had a successor, so it was not the last one.
    Unlink(available, page);
    page->prev = after;
    page->next = after->next;
    if (after->next) {
        after->next->prev = page;
    } else {
        availableLast = page;
    }
    after->next = page;
}
