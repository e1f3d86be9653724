// Switches LC_NUMERIC to a locale whose decimal point is ',' for one test.
#pragma once

#include <memory>
#include <string>

#include "tests/support/test_support.h"

namespace testing_support {

// Tries the installed German and French locales, then builds de_DE.UTF-8
// with localedef into a temporary folder (LOCPATH). active() tells whether
// one took effect; the previous LC_NUMERIC and LOCPATH return on
// destruction.
class COMMA_LOCALE {
public:
    COMMA_LOCALE();
    ~COMMA_LOCALE();
    COMMA_LOCALE(const COMMA_LOCALE&) = delete;
    COMMA_LOCALE& operator=(const COMMA_LOCALE&) = delete;

    bool active() const { return active_; }

private:
    bool active_ = false;
    std::string previous_numeric_;
    bool had_locpath_ = false;
    std::string previous_locpath_;
    std::unique_ptr<TempDir> generated_;
};

}  // namespace testing_support
