/*
 * Cuts "%root%" paths at the second '%', setting the results only after every check has passed.
 */
#include "filesys/root_path_parser.h"

bool ParseRootPath(const WSTRING& path, ROOT_PATH_FORM form, CSTRING& root, WSTRING& rest) {
    WSTRING text = path;
    if (form == ROOT_PATH_FORM::CLEANED) text.NormalizePath();
    const int32_t length = text.GetLength();
    if (length == 0 || text.GetText()[0] != u'%') return false;
    const int32_t close = text.FindChar(u'%', 1);
    if (close < 0) return false;
    int32_t start = close + 1;
    if (form == ROOT_PATH_FORM::AS_GIVEN || (start < length && text.GetText()[start] == u'\\')) ++start;
    root = text.Mid(1, close - 1).ToNarrow();
    // AS_GIVEN can step past the end: "%app%" has length 5 and start becomes 6, so the rest is
    // empty.
    rest = start < length ? text.Tail(start) : WSTRING();
    return true;
}
