/*
 * Bodies of the script-model test helpers: viewers that log what they are told, a list model whose
 * rows can be destroyed one at a time, and the fixture's way from start to shutdown. StartHost has
 * to come before Run, which needs the Lua state it stores. Published names are remembered in
 * published_, so that Shutdown can take them out of the registry before the host and then the
 * repository go. Models made by PublishCommand stay owned by commands_.
 */
#include "tests/script/models/script_models_fixture.h"

#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "kvcore/interface/isysmodel.h"
#include "script/bindings/lua_trampolines.h"

namespace script_models_test {

void VALUE_WATCHER::Watch(IMODEL* model) {
    BindAndAttach(model);
    updates.clear();
}

void VALUE_WATCHER::Update() {
    IMODEL* model = GetModel();
    updates.push_back(model != nullptr && model->GetKind() == MODEL_KIND_INT ? static_cast<INT_MODEL*>(model)->Get()
                                                                              : -1);
}

void VALUE_WATCHER::OnModelDestroyed(IMODEL* model) {
    ++deaths;
    VIEWER::OnModelDestroyed(model);
    SetAttachedBit(false);
}

void RANGE_VIEWER::Watch(IMODEL* list) {
    BindAndAttach(list);
    ranges.clear();
}

void RANGE_VIEWER::Update() {
    ILIST_MODEL* list = dynamic_cast<ILIST_MODEL*>(GetModel());
    // Both ends start at 0, so an update without a list model records "0-0".
    int32_t first = 0;
    int32_t last = 0;
    if (list != nullptr) (void)list->GetItemRange(&first, &last);
    ranges.push_back(std::to_string(first) + "-" + std::to_string(last));
}

void RANGE_VIEWER::OnModelDestroyed(IMODEL* model) {
    ++deaths;
    VIEWER::OnModelDestroyed(model);
    SetAttachedBit(false);
}

ROW_LIST::ROW_LIST(int rows, DYNAMIC_OBJECT* object) : object_(object) {
    for (int i = 0; i < rows; ++i) {
        values_.emplace_back(new INT_VALUE_MODEL());
        values_.back()->Set(10 * i);
        rows_.emplace_back(new MODEL_NODE());
        rows_.back()->SetChild(values_.back().get(), "v");
    }
}

ROW_LIST::~ROW_LIST() {
    // values_ is declared after rows_ and so is destroyed first; each node has to let go of its
    // child before that. Rows ended by DestroyRow are null and skipped.
    for (auto& row : rows_) {
        if (row != nullptr) row->RemoveChild("v");
    }
}

// Null stands both for an index outside the list and for a row already destroyed.
IMODEL* ROW_LIST::GetItemModel(int32_t index) {
    if (index < 0 || index >= GetSize()) return nullptr;
    return rows_[static_cast<size_t>(index)].get();
}

void ROW_LIST::DestroyRow(int32_t index) {
    // The index must be in range and its row still there. Only the node goes: the slot stays, so
    // later rows keep their numbers, and the int model lives on in values_.
    rows_[static_cast<size_t>(index)]->RemoveChild("v");
    rows_[static_cast<size_t>(index)].reset();
}

void ScriptModelsTest::SetUp() {
    CreateRepository();
    AcquireCoreServices();
    // As after the program's start-up: the name lists are read (there are
    // none here), so a missing model is missing, not a placeholder.
    if (sysModel_ != nullptr) sysModel_->LoadNameLists();
}

void ScriptModelsTest::TearDown() { Shutdown(); }

void ScriptModelsTest::StartHost() {
    host_ = static_cast<ILUA*>(repository_->GetService(ILUA::NAME()));
    ASSERT_NE(host_, nullptr);
    L = host_->GetState();
}

void ScriptModelsTest::Shutdown() {
    if (repository_ == nullptr) return;
    for (const std::string& name : published_) sysModel_->RemoveChild(name.c_str());
    published_.clear();
    if (host_ != nullptr) repository_->ReleaseService(ILUA::NAME(), host_);
    host_ = nullptr;
    L = nullptr;
    DestroyRepository();
}

void ScriptModelsTest::Publish(IMODEL* model, const char* name) {
    sysModel_->SetChild(model, name);
    published_.emplace_back(name);
}

void ScriptModelsTest::Unpublish(const char* name) {
    sysModel_->RemoveChild(name);
    for (auto it = published_.begin(); it != published_.end(); ++it) {
        if (*it == name) {
            published_.erase(it);
            break;
        }
    }
}

CALL_MODEL* ScriptModelsTest::PublishCommand(const char* name, int16_t declared,
                                             std::function<void(CALL_ARGS&)> body) {
    // commands_ holds pointers, so the returned address stays good while the vector grows, and
    // also after Unpublish.
    commands_.emplace_back(new CALL_MODEL(std::unique_ptr<CALL_FUNCTOR>(new BODY_FUNCTOR(declared, std::move(body)))));
    Publish(commands_.back().get(), name);
    return commands_.back().get();
}

std::string ScriptModelsTest::Run(const std::string& source) {
    int32_t status = LuaLoadBuffer(L, source.data(), source.size(), "=t");
    if (status == 0) status = LuaPCall(L, 0, LUA_ALL_RESULTS, 0);
    std::string text;
    if (status != 0) {
        // The message is copied before the stack is cleared, since its text belongs to Lua.
        text = std::string("error: ") + LuaToLString(L, -1, nullptr);
        LuaSetTop(L, 0);
        return text;
    }
    LuaObjectVector values;
    // A chunk without results gives the empty text; `return nil, true` gives "nil,true".
    LuaCollectArguments(L, values);
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ",";
        const LuaObject& value = values[i];
        CSTRING one;
        if (value.IsNil()) {
            text += "nil";
        } else if (value.GetType() == LUA_TAG_BOOLEAN) {
            text += value.GetValue().value.boolean ? "true" : "false";
        } else {
            text += host_->ToStringByLua(value, one) ? one.GetText() : "?";
        }
    }
    return text;
}

}  // namespace script_models_test
