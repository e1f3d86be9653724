/*
 * Packs a volume into a wave-out word and unpacks it; with the same byte choice, 0 to 254 come
 * back unchanged. A volume of 255 becomes 0xFFFFFFFF, which choices 5 to 7 read back as 65535.
 */
#include "drivers/volume/os_volume_words.h"

uint32_t VolumeToWaveWord(int32_t volume, int32_t byteChoice) {
    if (volume >= 255) return 0xFFFFFFFFu;
    const uint32_t x = static_cast<uint32_t>(volume);
    switch (byteChoice) {
        case 0: return x;
        case 1: return x << 8;
        case 2: return x << 16;
        case 3: return x << 24;
        // Multiplying copies the byte: 0x80 becomes 0x80808080 here and 0x00800080 with choice 7.
        case 4: return x * 0x01010101u;
        case 5: return x << 16;
        case 6: return x & 0xFFFFu;
        case 7: return x * 0x00010001u;
        default: return x;
    }
}

uint32_t WaveWordToVolume(uint32_t word, int32_t byteChoice) {
    switch (byteChoice) {
        case 1: return (word >> 8) & 0xFFu;
        case 2: return (word >> 16) & 0xFFu;
        case 3: return (word >> 24) & 0xFFu;
        case 5: return (word >> 16) & 0xFFFFu;
        case 6:
        case 7: return word & 0xFFFFu;
        default: return word & 0xFFu;
    }
}
