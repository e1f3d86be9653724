// The pseudo-random numbers of the speech engines (variant choice, random
// words). Any thread may call it.
#pragma once

#include <cstdint>

uint32_t SpeechRandom();
