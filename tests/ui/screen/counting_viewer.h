// A viewer of any model that counts its updates (the update at attaching
// not counted).
#pragma once

#include "databind/callback_viewer.h"

namespace screen_test {

class COUNTING_VIEWER : public ANY_MODEL_VIEWER {
public:
    explicit COUNTING_VIEWER(IMODEL* model) {
        SetModel(model);
        Attach();
        updates = 0;
    }
    void Update() override { ++updates; }

    int32_t updates = 0;
};

}  // namespace screen_test
