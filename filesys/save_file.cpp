/*
 * Builds the record of a saved-state file by string work alone; at first reading and writing both
 * point at the plain path, beside the two copy paths.
 */
#include "filesys/save_file.h"

#include "basic/wide_path.h"

SAVE_FILE SAVE_FILE::Create(FILESYS_ROOT_BASE* root, const WSTRING& path) {
    SAVE_FILE file;
    file.root = root;
    file.path = path;
    file.readPath = path;
    file.writePath = path;
    file.pathA = CopyPath(path, u"_A");
    file.pathB = CopyPath(path, u"_B");
    return file;
}

WSTRING SAVE_FILE::CopyPath(const WSTRING& path, const char16_t* suffix) {
    WSTRING name = PathGetFileTitle(PathGetFileName(path));
    name.AppendCStr(suffix);
    name.AppendChar(u'.');
    const WSTRING extension = PathGetExtension(path);
    name.Append(extension.GetText(), extension.GetLength());
    const WSTRING folder = PathGetDirectory(path);
    // A bare name gets no '\' in front, which would make "\state_A.sav" of it.
    if (folder.IsEmpty()) return name;
    WSTRING joined = folder;
    joined.AppendChar(u'\\');
    joined.Append(name.GetText(), name.GetLength());
    return joined;
}
