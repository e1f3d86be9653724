/*
 * Splits a root path by handing it to the shared parser in its cleaned form.
 */
#include "services/shared/root_path.h"

#include "filesys/root_path_parser.h"

bool SplitRootPath(const WSTRING& path, CSTRING& root, WSTRING& rest) {
    return ParseRootPath(path, ROOT_PATH_FORM::CLEANED, root, rest);
}
