// The storage-card folders of the device: system paths configured by the
// program (command line or configuration), since Linux has no mark of a
// mounted card.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Replaces the configured folders (system paths, in order). A folder
// marked in `mountPoints` holds a medium only while something is mounted
// there; the others while they exist.
void SetStorageCardFolders(const std::vector<std::string>& folders, const std::vector<bool>& mountPoints = {});
std::vector<std::string> GetStorageCardFolders();
// Whether the folder of `index` (0-based) was given as a mount point.
bool IsStorageCardMountPoint(size_t index);

}  // namespace platform
