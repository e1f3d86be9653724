#include "services/shared/root_path.h"

bool SplitRootPath(const WSTRING& path, CSTRING& root, WSTRING& rest) {
    WSTRING normalized = path;
    normalized.NormalizePath();
    const int32_t length = normalized.GetLength();
    if (length == 0 || normalized.GetText()[0] != u'%') return false;
    const int32_t close = normalized.FindChar(u'%', 1);
    if (close < 0) return false;
    root = normalized.Mid(1, close - 1).ToNarrow();
    const int32_t restStart = close + 1 < length && normalized.GetText()[close + 1] == u'\\' ? close + 2 : close + 1;
    rest = normalized.Tail(restStart);
    return true;
}
