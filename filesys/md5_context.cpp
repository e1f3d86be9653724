/*
 * Computes an MD5 digest over input that arrives in pieces of any length. Update adds to a 64-bit
 * bit count and sends whole 64-byte blocks to Transform, while the rest waits in block. Final pads
 * the message through Update itself and writes the state out, so the order is Init, Update as
 * often as needed, Final, GetDigest. The number of waiting bytes is not stored but derived from
 * the bit count, so count and block must be saved and loaded together.
 */
#include "filesys/md5_context.h"

#include <cstring>

#include "filesys/little_endian.h"

namespace {

// One 32-bit little-endian word of the input, in a single load where the
// host is little-endian.
inline uint32_t LoadWord(const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t v;
    // memcpy reads a word at any alignment; a cast pointer would need p to be aligned for
    // uint32_t.
    std::memcpy(&v, p, sizeof v);
    return v;
#else
    return ReadLe32(p);
#endif
}

// n must be 1 to 31, as a shift by 32 is undefined; the steps below use 4 to 23.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The four round functions; F and G in their forms with one operation less.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// A bit of z picks the bit of x where it is 1 and that of y where it is 0.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// A step changes only a; the calls below pass the four variables shifted by one place each time,
// so no values are moved between them.
#define MD5_STEP(f, a, b, c, d, x, k, s) a = b + Rotl(a + f(b, c, d) + x + k, s)

}  // namespace

// Needed before the first Update, as the default state of zeros is not MD5's. Old bytes in block
// may stay, since a bit count of 0 marks them as unused.
void MD5_CONTEXT::Init() {
    bitCountLow = 0;
    bitCountHigh = 0;
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
}

void MD5_CONTEXT::Transform(const uint8_t* chunks, size_t count) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; count > 0; --count, chunks += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i) x[i] = LoadWord(chunks + 4 * i);
        // Kept because the result of a block is added to the state it started from.
        const uint32_t aa = a, bb = b, cc = c, dd = d;

        MD5_STEP(F, a, b, c, d, x[0], 0xd76aa478, 7);
        MD5_STEP(F, d, a, b, c, x[1], 0xe8c7b756, 12);
        MD5_STEP(F, c, d, a, b, x[2], 0x242070db, 17);
        MD5_STEP(F, b, c, d, a, x[3], 0xc1bdceee, 22);
        MD5_STEP(F, a, b, c, d, x[4], 0xf57c0faf, 7);
        MD5_STEP(F, d, a, b, c, x[5], 0x4787c62a, 12);
        MD5_STEP(F, c, d, a, b, x[6], 0xa8304613, 17);
        MD5_STEP(F, b, c, d, a, x[7], 0xfd469501, 22);
        MD5_STEP(F, a, b, c, d, x[8], 0x698098d8, 7);
        MD5_STEP(F, d, a, b, c, x[9], 0x8b44f7af, 12);
        MD5_STEP(F, c, d, a, b, x[10], 0xffff5bb1, 17);
        MD5_STEP(F, b, c, d, a, x[11], 0x895cd7be, 22);
        MD5_STEP(F, a, b, c, d, x[12], 0x6b901122, 7);
        MD5_STEP(F, d, a, b, c, x[13], 0xfd987193, 12);
        MD5_STEP(F, c, d, a, b, x[14], 0xa679438e, 17);
        MD5_STEP(F, b, c, d, a, x[15], 0x49b40821, 22);

        // Round 2 takes word (5i + 1) mod 16 at step i: 1, 6, 11, 0.
        MD5_STEP(G, a, b, c, d, x[1], 0xf61e2562, 5);
        MD5_STEP(G, d, a, b, c, x[6], 0xc040b340, 9);
        MD5_STEP(G, c, d, a, b, x[11], 0x265e5a51, 14);
        MD5_STEP(G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
        MD5_STEP(G, a, b, c, d, x[5], 0xd62f105d, 5);
        MD5_STEP(G, d, a, b, c, x[10], 0x02441453, 9);
        MD5_STEP(G, c, d, a, b, x[15], 0xd8a1e681, 14);
        MD5_STEP(G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
        MD5_STEP(G, a, b, c, d, x[9], 0x21e1cde6, 5);
        MD5_STEP(G, d, a, b, c, x[14], 0xc33707d6, 9);
        MD5_STEP(G, c, d, a, b, x[3], 0xf4d50d87, 14);
        MD5_STEP(G, b, c, d, a, x[8], 0x455a14ed, 20);
        MD5_STEP(G, a, b, c, d, x[13], 0xa9e3e905, 5);
        MD5_STEP(G, d, a, b, c, x[2], 0xfcefa3f8, 9);
        MD5_STEP(G, c, d, a, b, x[7], 0x676f02d9, 14);
        MD5_STEP(G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

        // Round 3 takes word (3i + 5) mod 16: 5, 8, 11, 14, 1.
        MD5_STEP(H, a, b, c, d, x[5], 0xfffa3942, 4);
        MD5_STEP(H, d, a, b, c, x[8], 0x8771f681, 11);
        MD5_STEP(H, c, d, a, b, x[11], 0x6d9d6122, 16);
        MD5_STEP(H, b, c, d, a, x[14], 0xfde5380c, 23);
        MD5_STEP(H, a, b, c, d, x[1], 0xa4beea44, 4);
        MD5_STEP(H, d, a, b, c, x[4], 0x4bdecfa9, 11);
        MD5_STEP(H, c, d, a, b, x[7], 0xf6bb4b60, 16);
        MD5_STEP(H, b, c, d, a, x[10], 0xbebfbc70, 23);
        MD5_STEP(H, a, b, c, d, x[13], 0x289b7ec6, 4);
        MD5_STEP(H, d, a, b, c, x[0], 0xeaa127fa, 11);
        MD5_STEP(H, c, d, a, b, x[3], 0xd4ef3085, 16);
        MD5_STEP(H, b, c, d, a, x[6], 0x04881d05, 23);
        MD5_STEP(H, a, b, c, d, x[9], 0xd9d4d039, 4);
        MD5_STEP(H, d, a, b, c, x[12], 0xe6db99e5, 11);
        MD5_STEP(H, c, d, a, b, x[15], 0x1fa27cf8, 16);
        MD5_STEP(H, b, c, d, a, x[2], 0xc4ac5665, 23);

        // Round 4 takes word 7i mod 16: 0, 7, 14, 5.
        MD5_STEP(I, a, b, c, d, x[0], 0xf4292244, 6);
        MD5_STEP(I, d, a, b, c, x[7], 0x432aff97, 10);
        MD5_STEP(I, c, d, a, b, x[14], 0xab9423a7, 15);
        MD5_STEP(I, b, c, d, a, x[5], 0xfc93a039, 21);
        MD5_STEP(I, a, b, c, d, x[12], 0x655b59c3, 6);
        MD5_STEP(I, d, a, b, c, x[3], 0x8f0ccc92, 10);
        MD5_STEP(I, c, d, a, b, x[10], 0xffeff47d, 15);
        MD5_STEP(I, b, c, d, a, x[1], 0x85845dd1, 21);
        MD5_STEP(I, a, b, c, d, x[8], 0x6fa87e4f, 6);
        MD5_STEP(I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
        MD5_STEP(I, c, d, a, b, x[6], 0xa3014314, 15);
        MD5_STEP(I, b, c, d, a, x[13], 0x4e0811a1, 21);
        MD5_STEP(I, a, b, c, d, x[4], 0xf7537e82, 6);
        MD5_STEP(I, d, a, b, c, x[11], 0xbd3af235, 10);
        MD5_STEP(I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
        MD5_STEP(I, b, c, d, a, x[9], 0xeb86d391, 21);

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef MD5_STEP

void MD5_CONTEXT::Update(const void* data, uint32_t length) {
    if (length == 0) return;
    const uint8_t* input = static_cast<const uint8_t*>(data);
    // Taken before the count changes: after 100 bytes the count is 800 bits, so 100 & 63 = 36
    // bytes wait in block.
    uint32_t pending = (bitCountLow >> 3) & 63;
    uint32_t added = length << 3;
    bitCountLow += added;
    // A sum smaller than what was added has wrapped, so a carry goes to the high word.
    if (bitCountLow < added) ++bitCountHigh;
    // The three bits that length << 3 lost: a length of 0x20000000 adds 0 to the low word and 1
    // here.
    bitCountHigh += length >> 29;

    uint32_t offset = 0;
    if (pending != 0) {
        uint32_t room = 64 - pending;
        if (length < room) {
            std::memcpy(block + pending, input, length);
            return;
        }
        std::memcpy(block + pending, input, room);
        Transform(block, 1);
        offset = room;
    }
    const uint32_t whole = (length - offset) / 64;
    if (whole > 0) {
        Transform(input + offset, whole);
        offset += whole * 64;
    }
    // Fills block from its start, as bytes that waited there have been transformed above.
    if (offset < length) std::memcpy(block, input + offset, length - offset);
}

void MD5_CONTEXT::Final() {
    uint8_t bits[8];
    // The count is saved before padding, as the Updates below count the padding too.
    WriteLe32(bits, bitCountLow);
    WriteLe32(bits + 4, bitCountHigh);
    uint32_t pending = (bitCountLow >> 3) & 63;
    // Pads to 56 bytes modulo 64, which leaves 8 for the count: 3 waiting bytes take 53, while 60
    // take 60 and run into a further block. The length is 1 to 64, so the 0x80 byte is always
    // added and kPadding suffices.
    uint32_t padLength = pending < 56 ? 56 - pending : 120 - pending;
    static const uint8_t kPadding[64] = {0x80};
    Update(kPadding, padLength);
    // Completes the last block, so Transform has run before the state is read.
    Update(bits, 8);
    for (int i = 0; i < 4; ++i) WriteLe32(digest + 4 * i, state[i]);
}

MD5_DIGEST MD5_CONTEXT::GetDigest() const {
    MD5_DIGEST result;
    std::memcpy(result.bytes, digest, sizeof digest);
    return result;
}

// The count lies at 0, the state at 8, block at 24 and digest at 88, ending at 104; Load relies on
// the same offsets.
void MD5_CONTEXT::Save(uint8_t out[SAVED_SIZE]) const {
    WriteLe32(out, bitCountLow);
    WriteLe32(out + 4, bitCountHigh);
    for (int i = 0; i < 4; ++i) WriteLe32(out + 8 + 4 * i, state[i]);
    std::memcpy(out + 24, block, sizeof block);
    std::memcpy(out + 88, digest, sizeof digest);
}

void MD5_CONTEXT::Load(const uint8_t in[SAVED_SIZE]) {
    bitCountLow = ReadLe32(in);
    bitCountHigh = ReadLe32(in + 4);
    for (int i = 0; i < 4; ++i) state[i] = ReadLe32(in + 8 + 4 * i);
    std::memcpy(block, in + 24, sizeof block);
    std::memcpy(digest, in + 88, sizeof digest);
}
