// Only regular files and folders take part in an update: a named pipe, a
// device or a socket on the medium could block a reader or stand for
// something other than content. Main thread only.
#pragma once

#include "basic/kvstring.h"

// Walks the folder (an absolute device path) and everything below it
// without following symbolic links to folders; false, with a log line
// naming the path, at the first entry that is neither a file nor a folder
// (a link counts as what it points to). A folder the operating system does
// not hold (a mounted archive) passes.
bool HoldsOnlyFilesAndFolders(const WSTRING& folder);
