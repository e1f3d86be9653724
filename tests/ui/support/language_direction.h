// A localization stand-in for the UI's tests: for the lifetime of a
// LANGUAGE_DIRECTION the repository's localization knows no text and reads
// in the direction chosen.
#pragma once

#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/repository_records.h"

namespace ui_test {

class LANGUAGE_DIRECTION {
public:
    explicit LANGUAGE_DIRECTION(bool rightToLeft);
    ~LANGUAGE_DIRECTION();
    LANGUAGE_DIRECTION(const LANGUAGE_DIRECTION&) = delete;
    LANGUAGE_DIRECTION& operator=(const LANGUAGE_DIRECTION&) = delete;

private:
    MODULE_RECORD executable_;
    REPOSITORY* repository_;
};

}  // namespace ui_test
