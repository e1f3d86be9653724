/*
 * Maps a phrase to its archive path by hashing its UTF-8 bytes into one of 100 buckets.
 */
#include "drivers/speech/external_content.h"

#include "basic/string_format.h"
#include "basic/text_convert.h"

uint32_t ExternalContentBucket(const WSTRING& phrase) {
    const CSTRING utf8 = WideToUtf8N(phrase.GetText(), phrase.GetLength());
    uint32_t h = 0;
    for (int32_t i = utf8.GetLength() - 1; i >= 0; --i) {
        const int32_t byte = static_cast<signed char>(utf8.GetText()[i]);
        h = static_cast<uint32_t>(byte) + 2u * h;
    }
    // For "ab", h is 98, then 97 + 2 * 98 = 293; 293 / 8 gives bucket 36 and the path "36.zip/ab".
    return (h / 8u) % 100u;
}

CSTRING ExternalContentPath(const WSTRING& phrase) {
    const CSTRING utf8 = WideToUtf8N(phrase.GetText(), phrase.GetLength());
    return FormatString("%02d.zip/%s", static_cast<int>(ExternalContentBucket(phrase)), utf8.GetText());
}
