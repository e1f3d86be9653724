// CALLBACK_STRING_MODEL: a narrow-text model (kind 6) whose value is read
// and written through callables bound to its owner. Reading without a
// getter gives the empty text. Writing does nothing without a setter or
// when the getter gives the same text already; otherwise the setter runs
// and the viewers are told. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "basic/some_model.h"

#include <functional>
#include <utility>

class CALLBACK_STRING_MODEL : public SOME_MODEL<CSTRING, MODEL_KIND_CSTRING> {
public:
    using GETTER = std::function<CSTRING()>;
    using SETTER = std::function<void(const CSTRING&)>;

    CALLBACK_STRING_MODEL(GETTER getter, SETTER setter) : getter_(std::move(getter)), setter_(std::move(setter)) {}

    CSTRING Get() override { return getter_ ? getter_() : CSTRING(); }
    void Set(const CSTRING& value) override {
        if (!setter_) return;
        const CSTRING now = Get();
        if (now.GetLength() == value.GetLength() && (now.GetLength() == 0 || now.Compare(value.GetText()) == 0)) return;
        setter_(value);
        NotifyViewers();
    }

private:
    GETTER getter_;
    SETTER setter_;
};
