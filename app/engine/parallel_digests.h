// Content digests of many medium files computed side by side before their
// MD5 files are checked one after the other: a few threads read the
// medium at once instead of one file after another.
#pragma once

#include <vector>

#include "filesys/md5_digest.h"

class REAL_FILE_DATA;

struct CONTENT_CHECK {
    REAL_FILE_DATA* content;
    MD5_DIGEST expected;  // what the file's MD5 file holds
};

// Computes and sets the digests of the checks' contents. Files are opened
// on the calling thread, which alone uses the roots; helper threads only
// read and digest the open streams. Once one content differs from its
// expected digest no further file is handed out: those left are digested
// on demand as before. Does nothing on a single usable processor or for
// files that make a single batch (up to eight files and 1 MiB): they are
// digested on demand too.
void PrefetchContentDigests(const std::vector<CONTENT_CHECK>& checks);
