// Reading of icon definition files.
//
// A ".icons" file holds sections: a header line "[name]" and one entry line
// per variant below it, "file" or "file phase". Lines are trimmed of
// blanks; empty lines are skipped; lines before the first header are
// ignored. A ".icon" file holds the entry lines of one icon, named after the
// file. Each section becomes one icon "sub/section" (lower-cased), handed to
// the sink; a section without entries is not handed on.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "services/icons/icon_group.h"

class FILE_STREAM;

typedef std::function<void(std::unique_ptr<ICON_GROUP>)> ICON_GROUP_SINK;

// Reads the entry lines of the icon sub "/" section until the next header
// or the end; hands the icon to the sink and answers the next header's
// name (the line without its first and last character), empty at the end.
// An entry line of one word is {word, 0}; of two, the second word read as
// a decimal number (0 when it is none); longer lines are ignored.
std::string ReadIconSection(FILE_STREAM& stream, const std::string& sub, const std::string& section,
                            const ICON_GROUP_SINK& sink);
// Every section of a ".icons" file.
void ReadIconsFile(FILE_STREAM& stream, const std::string& sub, const ICON_GROUP_SINK& sink);
// The one icon of a ".icon" file; what follows a header is ignored.
void ReadIconFile(FILE_STREAM& stream, const std::string& sub, const std::string& name, const ICON_GROUP_SINK& sink);
