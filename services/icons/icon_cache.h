// The icon cache kept between runs in the preload blob "imgr": the magic
// 0xDEAD0004, the number of icons, then per icon its name, its number of
// entries and per entry the file name and the phase. Numbers are 32-bit
// little-endian; texts end with one zero byte (read back up to 1023
// bytes).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "services/icons/icon_group.h"

class BUFFERED_READER;
class FILE_STREAM;

constexpr uint32_t ICON_CACHE_MAGIC = 0xDEAD0004u;
constexpr const char* ICON_CACHE_NAME = "imgr";

// The first word of the blob.
bool ReadIconCacheMagic(BUFFERED_READER& reader, uint32_t& magic);
// The icons after the magic, in blob order. False, with out empty, when the
// blob ends before its announced icons and entries are read, or announces
// more than its size (the blob's bytes, magic included) can hold, or an
// icon without entries (a stored icon always has one).
bool ReadIconCache(BUFFERED_READER& reader, int64_t size, std::vector<std::unique_ptr<ICON_GROUP>>& out);
// The whole blob; false at the first short write.
bool WriteIconCache(FILE_STREAM& stream, const std::vector<const ICON_GROUP*>& groups);
