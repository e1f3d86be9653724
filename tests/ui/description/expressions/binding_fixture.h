// The fixture of the binding tests: models to bind to, a target object
// that keeps every property set on it, and expression texts compiled.
#pragma once

#include "basic/property_object.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "databind/value_models.h"
#include "tests/ui/description/formats/formatbased_viewer_fixture.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/ui_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace binding_test {

constexpr uint32_t WIDTH = 0x60000000 + 21;
constexpr uint32_t HEIGHT = 0x60000000 + 22;

// Keeps every property set on it and counts the sets.
class TARGET_OBJECT : public PROPERTY_OBJECT {
public:
    bool SetProperty(uint32_t member, const VARIANT& value) override {
        ++sets;
        return PROPERTY_OBJECT::SetProperty(member, value);
    }
    // The property's value as a short text: nil, an int, or "[n]" for a
    // list of n values; "unset" when it was never set.
    std::string Show(uint32_t member) {
        VARIANT value;
        if (!GetProp(member, value)) return "unset";
        std::string text;
        if (value.GetType() == VT_NIL) {
            text = "nil";
        } else if (value.GetType() == VT_LIST) {
            text = "[" + std::to_string(value.GetList()->count) + "]";
        } else {
            text = std::to_string(value.AsInt());
        }
        value.Clear();
        return text;
    }
    int sets = 0;
};

// The compiled cells of an expression text (the caller releases them).
inline VARIANT_LIST* Compile(const std::string& text) {
    UI_PARSER parser(nullptr);
    parser.UseText(text.data(), int32_t(text.size()));
    VARIANT_LIST* code = parser.CompileExpressionTail();
    EXPECT_NE(code, nullptr) << text;
    return code;
}

// Three int models, "bind.a", "bind.b" (20) and "bind.c" (30), and a
// target object; the property bindings go with the fixture.
class BindingFixture : public viewer_test::ViewerFixture {
protected:
    void SetUp() override {
        ViewerFixture::SetUp();
        a_ = Publish<INT_VALUE_MODEL>("bind.a");
        b_ = Publish<INT_VALUE_MODEL>("bind.b");
        c_ = Publish<INT_VALUE_MODEL>("bind.c");
        b_->Set(20);
        c_->Set(30);
        target_ = new TARGET_OBJECT();
    }
    void TearDown() override {
        DeletePropertyBindings();
        if (target_ != nullptr) target_->Release();
        ViewerFixture::TearDown();
    }

    INT_VALUE_MODEL* a_ = nullptr;
    INT_VALUE_MODEL* b_ = nullptr;
    INT_VALUE_MODEL* c_ = nullptr;
    TARGET_OBJECT* target_ = nullptr;
};

}  // namespace binding_test
