/*
 * Decides whether a file may take part in the hand-over to the updater, and supplies the path,
 * lookup and quoting helpers that the skin shares. The check works from the cheap to the costly:
 * the path's place first, then the file's digest, then the side file it must match. File contents
 * arrive in pieces through callbacks that add them to a digest or a text. The functions keep no
 * state between calls.
 */
#include "app/skin/updater_files.h"

#include <cstring>

#include "basic/outside_path.h"
#include "basic/process_launcher.h"
#include "basic/text_types.h"
#include "basic/wide_path.h"
#include "filesys/file_info.h"
#include "filesys/filesys_root.h"
#include "filesys/md5_context.h"
#include "filesys/md5_digest.h"
#include "kvcore/interface/ifilesys.h"
#include "platform/confined_paths.h"

namespace {

// A ".md5" side file larger than this is wrong anyway.
constexpr size_t MAX_SIDE_FILE_BYTES = 64;

void AddToDigest(const void* data, size_t size, void* context) {
    static_cast<MD5_CONTEXT*>(context)->Update(data, uint32_t(size));
}

void AddToText(const void* data, size_t size, void* context) {
    std::string* text = static_cast<std::string*>(context);
    if (text->size() + size <= MAX_SIDE_FILE_BYTES + 1) text->append(static_cast<const char*>(data), size);
}

}  // namespace

const char* CheckUpdaterFile(const WSTRING& updateRoot, const WSTRING& file) {
    const WSTRING root = PathNormalizedCopy(updateRoot);
    const WSTRING path = PathNormalizedCopy(file);
    // Parent components are looked for in the path as given, the rest is tested on the normalized
    // one. The root itself is refused too, as it is no file within the update folder.
    if (root.IsEmpty() || HasParentComponent(file) || !IsPathInside(path, root) || ComparePathsNoCase(path, root) == 0) {
        return "a file lies outside the update folder";
    }
    MD5_CONTEXT md5;
    md5.Init();
    if (!platform::ReadConfinedRegularFile(HostPathOf(path), &AddToDigest, &md5)) {
        return "a file is a link or no regular file";
    }
    md5.Final();
    std::string sideText;
    WSTRING side = path;
    side.Format(u"%s.md5", path.GetText());
    if (!platform::ReadConfinedRegularFile(HostPathOf(side), &AddToText, &sideText)) {
        return "a checksum file is missing or no regular file";
    }
    MD5_DIGEST expected;
    MD5_DIGEST actual;
    std::memcpy(actual.bytes, md5.digest, sizeof actual.bytes);
    if (!ParsePackageDigest(sideText, &expected) || !actual.Equals(expected)) return "a checksum file does not match";
    return nullptr;
}

WSTRING MediumFolderOf(const WSTRING& updateRoot) {
    const char16_t* text = updateRoot.GetText();
    for (int32_t i = 1; i < updateRoot.GetLength(); ++i) {
        if (text[i] == u'\\') return WSTRING::ConstructCopy(std::u16string(text, size_t(i)).c_str());
    }
    return updateRoot;
}

WSTRING QuotedArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += ' ';
        line += '"';
        size_t backslashes = 0;
        for (char c : argument) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled, the quote escaped.
            line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        // Before the closing quote they are doubled too.
        line.append(2 * backslashes, '\\');
        line += '"';
    }
    return Utf8ToWString(line.data(), int32_t(line.size()));
}

WSTRING Literal(const char16_t* text) { return WSTRING::ConstructLiteral(text); }

FILESYS_ROOT* DeviceRoot(IFILESYS* fileSystem) { return fileSystem ? fileSystem->GetRoot("root") : nullptr; }

std::unique_ptr<FILE_INFO> InfoOf(FILESYS_ROOT* root, const WSTRING& path) {
    return std::unique_ptr<FILE_INFO>(root ? root->GetFileInfo(WidePathToUtf8(PathNormalizedCopy(path)), -1) : nullptr);
}
