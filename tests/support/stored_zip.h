// Zip archives made in memory for tests: entries stored uncompressed.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A zip archive holding the entries {name, bytes} uncompressed, in order.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace testing_support
