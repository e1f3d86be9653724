// The storage-card folders of the device: system paths configured by the
// program (command line or configuration), since Linux has no mark of a
// mounted card.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Replaces the configured folders (system paths, in order).
void SetStorageCardFolders(const std::vector<std::string>& folders);
std::vector<std::string> GetStorageCardFolders();

}  // namespace platform
