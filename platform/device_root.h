// The device root: the host folder that the system's root "\" stands for.
// System paths use "\" or "/"; absolute and relative system paths both
// resolve from the device root, never from the process's current folder.
#pragma once

#include <string>

namespace platform {

// The process's current folder (UTF-8). False when it cannot be read.
bool GetCurrentFolder(std::string* folder);

// A host path made absolute from the current folder; an absolute or empty
// path is given as it is. False when the current folder cannot be read.
bool AbsoluteFromCurrentFolder(const std::string& path, std::string* absolute);

// Sets the host folder of the device root (UTF-8). An empty folder restores
// the default: the process's current folder when the root was first used.
void SetDeviceRoot(const std::string& hostFolder);
std::string GetDeviceRoot();

// The host path of a system path: "\x\y.txt", "/x/y.txt" and "x/y.txt" all
// give "<root>/x/y.txt". Separators are turned into "/" and repeated ones
// collapsed; leading ".." components climb out of the root as its text
// reads (see SystemPathOfHostFolder); the path text is otherwise kept as
// written.
std::string MapSystemPath(const char* systemPath);

// The host folder the path starts from: the root, climbed out of by the
// path's leading ".." components; `rest` is set to the text after them.
std::string ClimbedRoot(const char* systemPath, const char** rest);

// A system path that reaches a host folder (UTF-8, absolute or relative to
// the process's current folder) from the device root, climbing out of it
// with ".." components when the folder lies outside. For the program's own
// folders (the writable folder), never for paths from outside.
std::string SystemPathOfHostFolder(const std::string& hostFolder);

// The system path of an absolute host path that lies below the device root;
// empty for any other path.
std::string SystemPathBelowRoot(const std::string& hostPath);

}  // namespace platform
