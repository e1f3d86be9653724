/*
 * Loads a shared library by name, calls a function found in it and releases it again. The second
 * test gives missing names, null names and null modules, which must come back as null or false
 * instead of crashing.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(DynamicLibrary, LoadsAndLooksUpASymbol) {
    std::string error;
    MODULE_HANDLE module = LoadLibrary("libm.so.6", &error);
    ASSERT_NE(module, nullptr) << error;
    typedef double (*COS)(double);
    COS cosine = reinterpret_cast<COS>(GetProcAddress(module, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(GetProcAddress(module, "no_such_symbol_here"), nullptr);
    EXPECT_EQ(GetProcAddress(module, nullptr), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(DynamicLibrary, MissingLibrariesReportWhy) {
    std::string error;
    EXPECT_EQ(LoadLibrary("/nonexistent/libnothing.so", &error), nullptr);
    // The message must contain the library's name, so that a log line alone tells which load
    // failed.
    EXPECT_NE(error.find("libnothing.so"), std::string::npos) << error;
    EXPECT_EQ(LoadLibrary("", &error), nullptr);
    EXPECT_EQ(LoadLibrary(nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "cos"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

}  // namespace
