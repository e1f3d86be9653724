// A script state on a counting allocator, and protected runs of lambdas.
#pragma once

#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_state.h"
#include "tests/script/engine/counting_allocator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>

namespace script_test {

template <typename Body>
int32_t RunProtected(lua_State* L, Body&& body) {
    using BodyT = std::remove_reference_t<Body>;
    return LuaRunProtected(
        L, [](lua_State*, void* userValue) { (*static_cast<BodyT*>(userValue))(); },
        const_cast<void*>(static_cast<const void*>(&body)));
}

// The text of a string or wide string value (wide units narrowed).
std::string ValueText(const LuaValue* v);

class StateTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs body protected; on an error moves the error value to the top
    // slot it left and answers its text in *message.
    int32_t Run(const std::function<void()>& body, std::string* message = nullptr);

    CountingAllocator allocator_;
    lua_State* L = nullptr;
};

}  // namespace script_test
