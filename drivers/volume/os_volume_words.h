// The wave-out volume word: left channel in the low 16 bits, right in the
// high 16. A "byte choice" says which bytes of the word carry a volume
// 0..255 (0..3 one byte, 4 all four, 5 the high half, 6 the low half,
// 7 both halves).
#pragma once

#include <cstdint>

// The word for a volume; 255 and above is full volume whatever the choice.
uint32_t VolumeToWaveWord(int32_t volume, int32_t byteChoice);
// The volume the chosen bytes of a word carry.
uint32_t WaveWordToVolume(uint32_t word, int32_t byteChoice);
