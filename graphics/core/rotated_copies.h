// Whole-frame copies between the straight layout of a 16-bit picture
// (x step 2, y step 2W) and the rotated layout (x step 2H, y step -2: the
// buffer holds W rows of H pixels, logical (u, v) lies in buffer row u at
// column H - 1 - v, and the origin is the last pixel of buffer row 0).
// Pixels move two at a time, bit for bit. Origins are logical pixel (0, 0).
#pragma once

#include <cstdint>

// W 240, H 320. With xStep 640 and pairStep -2 the destination receives the
// rotated layout.
void CopyStraightToRotated240x320(const uint8_t* source, uint8_t* destination, int32_t xStep, int32_t pairStep);
void CopyRotatedToStraight240x320(const uint8_t* source, uint8_t* destination);
void CopyRotatedToStraight480x640(const uint8_t* source, uint8_t* destination);
