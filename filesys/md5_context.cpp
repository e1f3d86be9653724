#include "filesys/md5_context.h"

#include <cstring>

namespace {

inline uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void WriteLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// floor(abs(sin(i + 1)) * 2^32)
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

void MD5_CONTEXT::Init() {
    bitCountLow = 0;
    bitCountHigh = 0;
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
}

void MD5_CONTEXT::Transform(const uint8_t chunk[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = ReadLe32(chunk + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        int round = i / 16;
        switch (round) {
            case 0:
                f = (b & c) | (~b & d);
                g = i;
                break;
            case 1:
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
                break;
        }
        uint32_t next = b + Rotl(a + f + kSine[i] + x[g], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5_CONTEXT::Update(const void* data, uint32_t length) {
    if (length == 0) return;
    const uint8_t* input = static_cast<const uint8_t*>(data);
    uint32_t pending = (bitCountLow >> 3) & 63;
    uint32_t added = length << 3;
    bitCountLow += added;
    if (bitCountLow < added) ++bitCountHigh;
    bitCountHigh += length >> 29;

    uint32_t offset = 0;
    if (pending != 0) {
        uint32_t room = 64 - pending;
        if (length < room) {
            std::memcpy(block + pending, input, length);
            return;
        }
        std::memcpy(block + pending, input, room);
        Transform(block);
        offset = room;
    }
    for (; offset + 64 <= length; offset += 64) Transform(input + offset);
    if (offset < length) std::memcpy(block, input + offset, length - offset);
}

void MD5_CONTEXT::Final() {
    uint8_t bits[8];
    WriteLe32(bits, bitCountLow);
    WriteLe32(bits + 4, bitCountHigh);
    uint32_t pending = (bitCountLow >> 3) & 63;
    uint32_t padLength = pending < 56 ? 56 - pending : 120 - pending;
    static const uint8_t kPadding[64] = {0x80};
    Update(kPadding, padLength);
    Update(bits, 8);
    for (int i = 0; i < 4; ++i) WriteLe32(digest + 4 * i, state[i]);
}

MD5_DIGEST MD5_CONTEXT::GetDigest() const {
    MD5_DIGEST result;
    std::memcpy(result.bytes, digest, sizeof digest);
    return result;
}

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
