/*
 * Switches the decimal point to a comma and puts the earlier settings back on destruction.
 * LC_NUMERIC and LOCPATH belong to the whole process, so other threads see the change while an
 * object lives.
 */
#include "tests/basic/comma_locale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testing_support {

namespace {

bool DecimalPointIsComma() {
    const std::lconv* conv = std::localeconv();
    return conv && conv->decimal_point && std::strcmp(conv->decimal_point, ",") == 0;
}

// An accepted name isn't enough, so the decimal point is checked as well. A name that is accepted
// but fails this check leaves its locale set.
bool TrySet(const char* name) {
    return std::setlocale(LC_NUMERIC, name) != nullptr && DecimalPointIsComma();
}

}  // namespace

COMMA_LOCALE::COMMA_LOCALE() {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because later setlocale calls may overwrite the returned string.
    previous_numeric_ = current ? current : "C";
    const char* locpath = std::getenv("LOCPATH");
    had_locpath_ = locpath != nullptr;
    if (locpath) previous_locpath_ = locpath;

    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (TrySet(name)) {
            active_ = true;
            return;
        }
    }
    // None installed: compile one from the system's locale sources, if any.
    generated_ = std::make_unique<TempDir>();
    const std::string target = generated_->file("de_DE.UTF-8");
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
    // localedef may warn with a non-zero status and still write the locale.
    const int status = std::system(command.c_str());
    (void)status;
    // Must come before TrySet, since setlocale looks up the new locale through LOCPATH.
    setenv("LOCPATH", generated_->path().c_str(), 1);
    active_ = TrySet("de_DE.UTF-8");
}

COMMA_LOCALE::~COMMA_LOCALE() {
    std::setlocale(LC_NUMERIC, previous_numeric_.c_str());
    if (had_locpath_) {
        setenv("LOCPATH", previous_locpath_.c_str(), 1);
    } else {
        unsetenv("LOCPATH");
    }
}

}  // namespace testing_support
