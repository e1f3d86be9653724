// DEFAULT_MODEL_HOLDER: the one model object, made on first use, that holds
// a default model per value type for cells that name no model: int 0, bool
// true, 64-bit integer 0, empty wide and narrow texts, time span 0, date 0,
// time -1, coordinate 0x7D000000 in both words, and a command that does
// nothing. The defaults are read-only: a set through one cell must not
// change what every other cell shows. The holder itself has no members and
// nothing to notify. Main thread only.
#pragma once

#include "basic/untyped_model.h"

#include <cstdint>
#include <memory>

class DEFAULT_MODEL_HOLDER : public UNTYPED_MODEL {
public:
    // The process-wide holder.
    static DEFAULT_MODEL_HOLDER& Get();

    // The default model of the value type: 0 and 3 the int model, 1 the
    // command, 2 bool, 4 the 64-bit integer, 6 the narrow text, 7 the wide
    // text, 8 date, 10 time, 11 time span, 12 coordinate; none for 5, 9 and
    // any other type.
    IMODEL* GetTypedView(int32_t valueType);

    IMODEL* GetMember(int32_t, const char*, int32_t) override { return nullptr; }
    void NotifyViewers() override {}

    // Destroys the models in the reverse of their order.
    ~DEFAULT_MODEL_HOLDER() override;

private:
    DEFAULT_MODEL_HOLDER();

    struct MODELS;
    std::unique_ptr<MODELS> models_;
};
