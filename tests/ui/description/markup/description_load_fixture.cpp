/*
 * Builds the surroundings a description load needs, runs loads in them and reads the results back.
 * Write puts files below the temporary root; LoadFile or LoadText then hands a source to the
 * parser and runs a new loader over it. The definitions land in global_, where Definition finds
 * them, while ScriptGlobal looks into the Lua state of host_. SetUp has to come first, because
 * these helpers use the objects it makes.
 */
#include "tests/ui/description/markup/description_load_fixture.h"

#include "basic/atom_table.h"
#include "basic/implementation_registry.h"
#include "basic/text_types.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "tests/kvcore/paths_only_theme_manager.h"
#include "script/bindings/lua_object.h"
#include "script/engine/core/lua_call.h"
#include "ui/description/expressions/ui_script_context.h"

#include <cstring>

namespace description_load_test {
namespace {

// Resolves a name of kind k to "skin<k>/<name>".
class FAKE_THEMES : public PATHS_ONLY_THEME_MANAGER {
public:
    // Kind 2 and the name "a.png" give "skin2/a.png". The prefix is assigned to out before name is
    // read, so the two must not be the same string.
    void ResolvePath(WSTRING& out, const WSTRING& name, int32_t kind) override {
        const std::string prefix = "skin" + std::to_string(kind) + "/";
        out = Utf8ToWString(prefix.data(), int32_t(prefix.size()));
        out.Append(name.GetText(), name.GetLength());
    }
};

class FAKE_THEMES_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new FAKE_THEMES(); }
};
// Static, so that the address SetUp registers stays valid after SetUp has returned.
FAKE_THEMES_FACTORY g_themesFactory;

CSS_MEDIA_SOURCES NoMediaSources() { return CSS_MEDIA_SOURCES{}; }

}  // namespace

void DescriptionLoadFixture::SetUp() {
    root_ = std::make_unique<filesys_test::APP_ROOT>();
    const IMPL_ENTRY themes{&g_themesFactory, &ITHEME_MANAGER::NAME(), "FAKE_THEMES", 0};
    root_->Register(&themes, 1);
    // The second source, above the first.
    root_->Write("second/.keep", "");
    root_->App()->Mount(new OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\second"), false), 1);
    host_ = std::make_unique<LUA_IMP>();
    global_ = new KVUI_NAMESPACE(nullptr);
    std::unique_ptr<UI_SCRIPT_CONTEXT> context = UI_SCRIPT_CONTEXT::CreateRoot(*global_, host_.get());
    // A failure here leaves SetUp with styles_ and parser_ still null. TearDown runs all the same
    // and copes, as resetting an empty pointer does nothing.
    ASSERT_NE(context, nullptr);
    global_->SetEnvironment(std::move(context));
    styles_ = std::make_unique<CSSFACADE>(NoMediaSources());
    parser_ = std::make_unique<UI_PARSER>(global_);
    parser_->SetStyleSheets(styles_.get());
}

// Goes against the order of SetUp: the parser was given global_ and styles_, and the namespace
// holds a script context made from the host. global_ keeps its old address, so SetUp must run
// before the fixture is used again.
void DescriptionLoadFixture::TearDown() {
    parser_.reset();
    styles_.reset();
    if (global_ != nullptr) global_->Release();
    host_.reset();
    root_.reset();
}

void DescriptionLoadFixture::Write(const std::string& name, const std::string& text, int source) {
    root_->Write(source == 0 ? name : "second/" + name, text);
}

int32_t DescriptionLoadFixture::LoadFile(const std::string& name) {
    const INCLUDE_ENTRY entry = {CSTRING::ConstructFromChars(name.data(), int32_t(name.size())), -1, false};
    parser_->IncludeFile(entry, false);
    DEFINITION_LOADER loader(*global_, *parser_);
    return loader.Run();
}

int32_t DescriptionLoadFixture::LoadText(const std::string& text) {
    // UseText gets a bare pointer and a length, so the text is kept in a member that outlives this
    // call; the next text overwrites it.
    text_ = text;
    parser_->UseText(text_.data(), int32_t(text_.size()));
    DEFINITION_LOADER loader(*global_, *parser_);
    return loader.Run();
}

PARSE_NODE* DescriptionLoadFixture::Definition(const char* name) {
    DEFINITION_MAP::ENTRY* entry = Definitions().definitions.Find(Atom(name));
    return entry != nullptr ? DEFINITION_MAP::Root(*entry) : nullptr;
}

// Enters a name the table does not know yet, so the order of first calls can decide the order of
// the ids.
uint32_t DescriptionLoadFixture::Atom(const char* name) {
    return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false);
}

std::string DescriptionLoadFixture::ChildNames(PARSE_NODE* root) {
    std::string names;
    if (root == nullptr) return "<none>";
    for (PARSE_NODE* child = root->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child != root->FirstChild()) names += ",";
        names += GetGlobalAtomTable()->GetName(child->name);
    }
    return names;
}

std::string DescriptionLoadFixture::ScriptGlobal(const char* name) {
    lua_State* L = host_->GetState();
    const LuaObject value = LuaObject::Globals(L).RawGetField(name);
    if (value.IsNil()) return "nil";
    if (value.IsNumber()) return std::to_string(value.GetInteger());
    if (value.IsString()) return static_cast<const char*>(value.GetStringData());
    return "?";
}

}  // namespace description_load_test
