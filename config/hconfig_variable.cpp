/*
 * Keeps a key of a configuration group equal to the value of a named model. Create reads the
 * declaration and looks for a model at its path: a found one of the declared kind is borrowed,
 * otherwise a new configuration-bound model is made and owned. Both ways end in Watch, which
 * attaches a viewer whose Update writes the model's value into the group as text. The three KIND
 * structs supply what differs between integer, boolean and text, so TYPED_VARIABLE is written
 * once. Data flows from group to model only once, when an own model is initialised.
 */
#include "config/hconfig_variable.h"

#include "basic/markup_node.h"
#include "basic/settings_store.h"
#include "basic/text_convert.h"
#include "config/config_models.h"
#include "databind/viewer_for.h"
#include "kvcore/interface/sysmodel_lookup.h"

#include <memory>
#include <string>

namespace {

using BOOL_IFACE = SOME_MODEL<bool, MODEL_KIND_BOOL>;
using INT_IFACE = SOME_MODEL<int32_t, MODEL_KIND_INT>;
using TEXT_IFACE = SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>;

struct INT_KIND {
    using IFACE = INT_IFACE;
    using OWN_MODEL = CONFIG_INT_MODEL;
    using VALUE = int32_t;
    static VALUE Read(SETTINGS_STORE* group, const WSTRING& key) {
        int32_t value = 0;
        // A key that is missing or cannot be read as an integer gives 0 as the starting value.
        return group->GetInt(key, value) ? value : 0;
    }
    static WSTRING Text(VALUE value) {
        WSTRING text;
        text.Format(u"%d", value);
        return text;
    }
};

struct BOOL_KIND {
    using IFACE = BOOL_IFACE;
    using OWN_MODEL = CONFIG_BOOL_MODEL;
    using VALUE = bool;
    static VALUE Read(SETTINGS_STORE* group, const WSTRING& key) {
        bool value = false;
        return group->GetBool(key, value) ? value : false;
    }
    static WSTRING Text(VALUE value) { return WSTRING::ConstructLiteral(value ? u"1" : u"0"); }
};

struct TEXT_KIND {
    using IFACE = TEXT_IFACE;
    using OWN_MODEL = CONFIG_WSTRING_MODEL;
    using VALUE = WSTRING;
    static VALUE Read(SETTINGS_STORE* group, const WSTRING& key) {
        WSTRING value;
        return group->GetString(key, value) ? value : WSTRING();
    }
    static WSTRING Text(const VALUE& value) { return value; }
};

template <typename KIND>
class TYPED_VARIABLE : public HCONFIG_VARIABLE {
public:
    TYPED_VARIABLE(const WSTRING& key, SETTINGS_STORE* group, HCONFIG_LAYER* layer)
        : HCONFIG_VARIABLE(key, group, layer), model_(nullptr) {}

    // The watcher is dropped before own_ is destroyed, so it is never left attached to a dead
    // model.
    ~TYPED_VARIABLE() override { Detach(); }

    // Makes the own model for section.key, starting from the group's value.
    void MakeOwnModel(const CSTRING& section, const CSTRING& key) {
        own_.reset(new typename KIND::OWN_MODEL());
        own_->Init(section.GetText(), key.GetText(), KIND::Read(group_, key_));
        model_ = own_.get();
    }
    // The model is borrowed: own_ stays empty, and destroying the variable leaves the model alone.
    void UseModel(typename KIND::IFACE* model) { model_ = model; }

    // Attaching reports the model's value at once.
    void Watch() {
        // MakeOwnModel or UseModel must have set model_ before this. The first report runs Update,
        // so the group already holds the model's text when Watch returns, replacing what the
        // definition gave.
        watcher_.reset(new WATCHER(*this));
        watcher_->BindAndAttach(model_);
    }

    void Detach() override { watcher_.reset(); }
    // Asks the watcher and not model_, so the answer is null after Detach.
    IMODEL* GetModel() override { return watcher_ ? watcher_->GetModel() : nullptr; }

private:
    class WATCHER : public VIEWER_FOR<typename KIND::IFACE> {
    public:
        explicit WATCHER(TYPED_VARIABLE& variable) : variable_(variable) {}
        void Update() override {
            typename KIND::IFACE* model = this->GetTypedModel();
            // With no model attached the group keeps the last text written.
            if (model != nullptr) variable_.group_->SetString(variable_.key_, KIND::Text(model->Get()));
        }

    private:
        TYPED_VARIABLE& variable_;
    };

    std::unique_ptr<typename KIND::OWN_MODEL> own_;
    typename KIND::IFACE* model_;
    std::unique_ptr<WATCHER> watcher_;
};

template <typename KIND>
HCONFIG_VARIABLE* BindExisting(IMODEL* model, const WSTRING& key, SETTINGS_STORE* group, HCONFIG_LAYER* layer) {
    auto* typed = dynamic_cast<typename KIND::IFACE*>(model);
    // Create has compared the kind already; the cast also makes sure that the object offers the
    // typed interface.
    if (typed == nullptr) return nullptr;
    auto* variable = new TYPED_VARIABLE<KIND>(key, group, layer);
    variable->UseModel(typed);
    variable->Watch();
    return variable;
}

template <typename KIND>
HCONFIG_VARIABLE* MakeNew(const CSTRING& path, const WSTRING& key, SETTINGS_STORE* group, HCONFIG_LAYER* layer) {
    // The last dot splits the path, so "a.b.c" becomes section "a.b" and key "c".
    const int32_t dot = path.ReverseFindChar('.');
    if (dot < 0) return nullptr;
    auto* variable = new TYPED_VARIABLE<KIND>(key, group, layer);
    variable->MakeOwnModel(path.Left(dot), path.Tail(dot + 1));
    variable->Watch();
    return variable;
}

enum class DECLARED { TEXT, INT, BOOL };

}  // namespace

HCONFIG_VARIABLE::~HCONFIG_VARIABLE() = default;

HCONFIG_VARIABLE* HCONFIG_VARIABLE::Create(const MARKUP_NODE& element, SETTINGS_STORE* group, HCONFIG_LAYER* layer) {
    if (group == nullptr) return nullptr;
    const char16_t* name = element.FindAttribute(u"name");
    const char16_t* type = element.FindAttribute(u"type");
    const char16_t* variable = element.FindAttribute(u"variable");
    if (name == nullptr || variable == nullptr) return nullptr;
    // Text is the starting choice, so a missing or unknown type ends up here.
    DECLARED declared = DECLARED::TEXT;
    if (type != nullptr && std::u16string(type) == u"int") declared = DECLARED::INT;
    if (type != nullptr && std::u16string(type) == u"bool") declared = DECLARED::BOOL;

    const CSTRING path = WideToUtf8(name);
    const WSTRING key = WSTRING::ConstructCopy(variable);
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    IMODEL* existing =
        lookup ? lookup->TryGetModel(MODEL_KIND_GENERIC, path.GetText(), path.GetLength(), false, 0) : nullptr;
    // An existing model is never replaced or converted. Declaring "int" for a path that holds a
    // boolean model gives no variable.
    if (existing != nullptr) {
        const int32_t kind = existing->GetKind();
        if (declared == DECLARED::INT && kind == MODEL_KIND_INT) return BindExisting<INT_KIND>(existing, key, group, layer);
        if (declared == DECLARED::BOOL && kind == MODEL_KIND_BOOL) return BindExisting<BOOL_KIND>(existing, key, group, layer);
        if (declared == DECLARED::TEXT && kind == MODEL_KIND_WSTRING) {
            return BindExisting<TEXT_KIND>(existing, key, group, layer);
        }
        return nullptr;
    }
    switch (declared) {
        case DECLARED::INT: return MakeNew<INT_KIND>(path, key, group, layer);
        case DECLARED::BOOL: return MakeNew<BOOL_KIND>(path, key, group, layer);
        case DECLARED::TEXT: return MakeNew<TEXT_KIND>(path, key, group, layer);
    }
    // The switch covers all three kinds; this return only completes the function for the compiler.
    return nullptr;
}
