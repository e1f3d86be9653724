// A configuration for kernel tests: texts by section and key, installed as
// the process-wide configuration lookup and as the repository's section
// key lister while it exists.
#pragma once

#include "tests/support/test_config.h"

namespace config_test {

class TEST_CONFIG : public test_support::TEST_CONFIG {
public:
    TEST_CONFIG();
    ~TEST_CONFIG() override;
};

}  // namespace config_test
