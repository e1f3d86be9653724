// The checks before the skin hands over to an updater found on the update
// medium, and the small path and argument helpers of the skin.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "basic/kvstring.h"

class FILESYS_ROOT;
class IFILESYS;
struct FILE_INFO;

// The skin's own settings section and that of the update medium.
inline const char16_t* const SECTION = u"generic_mergebox";
inline const char16_t* const MEDIA = u"update_media";

// A WSTRING over a literal.
WSTRING Literal(const char16_t* text);

// The device's root namespace; null without a file system or root.
FILESYS_ROOT* DeviceRoot(IFILESYS* fileSystem);

// The record of a path in `root`; null without a root or when it does not
// exist.
std::unique_ptr<FILE_INFO> InfoOf(FILESYS_ROOT* root, const WSTRING& path);

// Why a file named for the hand-over may not be run, or null when it may:
// it must be a regular file (not a link, nothing linked on its way) inside
// the update root, with a ".md5" side file of exactly 32 hexadecimal digits
// that match its MD5 digest.
const char* CheckUpdaterFile(const WSTRING& updateRoot, const WSTRING& file);

// The update root up to, not including, the first '\' at or after its
// second character; the whole root when there is none.
WSTRING MediumFolderOf(const WSTRING& updateRoot);

// The arguments as a command line that the process launcher splits back
// into exactly these arguments.
WSTRING QuotedArguments(const std::vector<std::string>& arguments);

struct MD5_DIGEST;

// The size of an update package's ".md5" side file: 32 hexadecimal digits.
constexpr size_t PACKAGE_DIGEST_SIZE = 32;

// The digest a package's side file spells: exactly 32 hexadecimal digits
// (either case), nothing before or after. False for any other text.
bool ParsePackageDigest(const std::string& text, MD5_DIGEST* digest);

// Two medium paths with exactly one '\' between them; an empty part leaves
// the other unchanged.
WSTRING JoinMediaPath(const WSTRING& first, const WSTRING& second);
