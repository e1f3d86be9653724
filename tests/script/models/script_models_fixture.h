// The scripting host as the program makes it (through the service
// repository, with the system model registry), models published in the
// registry for scripts, and script texts run with their results as text.
#pragma once

#include "basic/imodel.h"
#include "basic/viewer.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/list_model.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "kvcore/interface/ilua.h"
#include "kvcore/interface/isysmodel.h"
#include "script/bindings/lua_object.h"
#include "tests/config/core_services_test_support.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace script_models_test {

// Counts the changes it is told of.
class COUNTING_VIEWER : public VIEWER {
public:
    void SetModel(IMODEL* model) override { StoreModelInWord(model); }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return 0; }
    void Update() override { ++updates; }
    int updates = 0;
};

// Watches one model: the int value at every update (-1 for another kind)
// and the deaths it is told of. Detaches itself when it goes first.
class VALUE_WATCHER : public VIEWER {
public:
    ~VALUE_WATCHER() override { Detach(); }
    // Attaches to the model; the update of the attachment is not kept.
    void Watch(IMODEL* model);
    void SetModel(IMODEL* model) override { StoreModelInWord(model); }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return 0; }
    void Update() override;
    void OnModelDestroyed(IMODEL* model) override;
    std::vector<int32_t> updates;
    int deaths = 0;
};

// Watches a list: the changed range it reads at each update, as
// "first-last", and the deaths it is told of.
class RANGE_VIEWER : public VIEWER {
public:
    ~RANGE_VIEWER() override { Detach(); }
    // Attaches to the list; the update of the attachment is not kept.
    void Watch(IMODEL* list);
    void SetModel(IMODEL* model) override { StoreModelInWord(model); }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return MODEL_KIND_LIST; }
    void Update() override;
    void OnModelDestroyed(IMODEL* model) override;
    std::vector<std::string> ranges;
    int deaths = 0;
};

// A list of rows, each a node with the int member "v" holding 10 times its
// number; an attached object when one is given.
class ROW_LIST : public LIST_MODEL_BASE {
public:
    explicit ROW_LIST(int rows, DYNAMIC_OBJECT* object = nullptr);
    ~ROW_LIST() override;
    int32_t GetSize() override { return static_cast<int32_t>(rows_.size()); }
    IMODEL* GetItemModel(int32_t index) override;
    DYNAMIC_OBJECT* GetListObject() override { return object_; }
    // Destroys row i (the list keeps a null row there).
    void DestroyRow(int32_t index);

private:
    std::vector<std::unique_ptr<MODEL_NODE>> rows_;
    std::vector<std::unique_ptr<INT_VALUE_MODEL>> values_;
    DYNAMIC_OBJECT* object_;
};

// A command that runs the body; its signature declares `declared`
// parameters.
class BODY_FUNCTOR : public CALL_FUNCTOR {
public:
    BODY_FUNCTOR(int16_t declared, std::function<void(CALL_ARGS&)> body)
        : declared_(declared), body_(std::move(body)) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = declared_;
        *requiredCount = declared_;
    }
    int32_t Invoke(CALL_ARGS& args) override {
        body_(args);
        return 0;
    }
    int32_t GetArgType(int32_t) override { return 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    int16_t declared_;
    std::function<void(CALL_ARGS&)> body_;
};

class ScriptModelsTest : public config_test::CORE_SERVICES_TEST {
protected:
    void SetUp() override;
    void TearDown() override;

    // The host, made by the repository's first lookup as the program does.
    void StartHost();
    // Removes the published models, gives the host back and destroys the
    // repository (and with it the host).
    void Shutdown();

    // Enters the model under the name in the registry (not owned).
    void Publish(IMODEL* model, const char* name);
    void Unpublish(const char* name);
    // A command model published under the name, kept by the fixture.
    CALL_MODEL* PublishCommand(const char* name, int16_t declared, std::function<void(CALL_ARGS&)> body);

    // The results of the source as one text (nil, true, false or what the
    // global tostring gives, "?" for none), joined by ","; "error: ..."
    // when it raises.
    std::string Run(const std::string& source);
    // The script's global of that name.
    LuaObject Global(const char* name) { return LuaObject::Globals(L).RawGetField(name); }
    // The model at the dotted path, as native code finds it in the registry.
    IMODEL* Find(const char* path) {
        return sysModel_->GetRoot()->GetMember(0, path, static_cast<int32_t>(std::string(path).size()));
    }

    ILUA* host_ = nullptr;
    lua_State* L = nullptr;
    std::vector<std::string> published_;
    std::vector<std::unique_ptr<CALL_MODEL>> commands_;
};

}  // namespace script_models_test
