// A UI description load over files of a temporary "app" root: a global
// namespace with a script context, a parser with a CSS facade, the loader,
// and a stand-in theme manager that resolves "~/", "~res/" and "+/" paths
// to "skin<kind>/<name>".
#pragma once

#include "script/bindings/lua_imp.h"
#include "tests/filesys/app_root_test_support.h"
#include "ui/description/definition_tables.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/markup/definition_loader.h"
#include "ui/description/styles/css_facade.h"
#include "ui/description/ui_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace description_load_test {

class DescriptionLoadFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A file of the default source; `source` 1 writes into the second one.
    void Write(const std::string& name, const std::string& text, int source = 0);
    // Loads the file as the main UI file; the loader's answer.
    int32_t LoadFile(const std::string& name);
    // Loads the text as the main UI text; the loader's answer.
    int32_t LoadText(const std::string& text);

    NAMESPACE_DEFINITIONS& Definitions() { return global_->GetDefinitions(); }
    // The definition of that name in the namespace's definitions, or null.
    PARSE_NODE* Definition(const char* name);
    static uint32_t Atom(const char* name);
    // The names of the root's children, in order, joined by ",".
    static std::string ChildNames(PARSE_NODE* root);
    // The global value of the script host, as text ("nil" when unset).
    std::string ScriptGlobal(const char* name);

    std::unique_ptr<filesys_test::APP_ROOT> root_;
    std::unique_ptr<LUA_IMP> host_;
    KVUI_NAMESPACE* global_ = nullptr;
    std::unique_ptr<CSSFACADE> styles_;
    std::unique_ptr<UI_PARSER> parser_;
    std::string text_;   // the text LoadText reads
};

}  // namespace description_load_test
