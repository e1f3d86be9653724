/*
 * Implements proxy models: value models whose value comes from a script getter or from another
 * model, and whose changes go back to that model or to a script setter. A change in the source or
 * in an observed model reaches Recompute, which evaluates and stores the value; a notification of
 * the proxy's own viewers ends in WriteBack. Both directions share busy_, which drops the change
 * callbacks they cause themselves, and alive_, which ends both once a watched model is destroyed.
 * A new proxy is stopped and has no source, so Configure, or the single setters and Start, must
 * come before it computes anything.
 */
#include "script/models/proxy_model.h"

#include "basic/some_model.h"
#include "script/models/model_callback_viewers.h"
#include "kvcore/interface/callback_object.h"
#include "kvcore/interface/ilua.h"
#include "script/bindings/lua_value_types.h"
#include "script/models/lua_model_namespace.h"
#include "script/models/lua_model_path.h"
#include "script/models/lua_model_types.h"
#include "script/models/lua_script_model.h"
#include "script/models/model_value_handle.h"
#include "script/models/script_model_lifetime.h"

#include <cstring>

namespace {

// The value a kind takes when its source gives nothing usable.
template <typename T>
T ZeroValue() {
    return T();
}
// A time without a usable source is -1, not 0, and DATETIMETYPE takes the same value for its time
// part.
template <>
TIMETYPE ZeroValue<TIMETYPE>() {
    TIMETYPE time;
    time.value = -1;
    return time;
}
template <>
DATETIMETYPE ZeroValue<DATETIMETYPE>() {
    DATETIMETYPE value;
    value.time = ZeroValue<TIMETYPE>();
    return value;
}
template <>
GCOOR ZeroValue<GCOOR>() {
    GCOOR unset;
    unset.latitude = GCOOR::UNSET;
    unset.longitude = GCOOR::UNSET;
    return unset;
}

// A getter's result as the kind's value: only the one script type the kind
// takes counts; false for anything else.
bool TakeResult(ILUA*, const LuaObject& r, bool& out) {
    if (r.GetType() != LUA_TAG_BOOLEAN) return false;
    out = r.IsTrue();
    return true;
}
bool TakeResult(ILUA*, const LuaObject& r, int32_t& out) {
    if (!r.IsNumber()) return false;
    out = static_cast<int32_t>(r.GetInteger());
    return true;
}
bool TakeResult(ILUA*, const LuaObject& r, CSTRING& out) {
    if (!r.IsString()) return false;
    const char* chars = static_cast<const char*>(r.GetStringData());
    // A zero byte ends the text early: five bytes with a zero as the third give a text of two.
    // strnlen keeps the search within the string's size.
    out = CSTRING::ConstructFromChars(chars, static_cast<int32_t>(strnlen(chars, r.GetSize())));
    return true;
}
bool TakeResult(ILUA*, const LuaObject& r, WSTRING& out) {
    if (r.GetType() != LUA_TAG_WSTRING) return false;
    const char16_t* units = static_cast<const char16_t*>(r.GetStringData());
    int32_t length = 0;
    while (static_cast<size_t>(length) < r.GetSize() && units[length] != 0) ++length;
    out = WSTRING::ConstructFromChars(units, length);
    return true;
}
// The value-type objects: recognised by their class, the value copied out.
template <typename T>
bool TakeObject(const T* object, T& out) {
    if (object == nullptr) return false;
    out = *object;
    return true;
}
bool TakeResult(ILUA* host, const LuaObject& r, uint64_t& out) {
    return TakeObject(host->GetValueTypes()->AsQword(r), out);
}
bool TakeResult(ILUA* host, const LuaObject& r, double& out) {
    return TakeObject(host->GetValueTypes()->AsDouble(r), out);
}
bool TakeResult(ILUA* host, const LuaObject& r, DATETYPE& out) {
    return TakeObject(host->GetValueTypes()->AsDate(r), out);
}
bool TakeResult(ILUA* host, const LuaObject& r, DATETIMETYPE& out) {
    return TakeObject(host->GetValueTypes()->AsDateTime(r), out);
}
bool TakeResult(ILUA* host, const LuaObject& r, TIMETYPE& out) {
    return TakeObject(host->GetValueTypes()->AsTime(r), out);
}
bool TakeResult(ILUA* host, const LuaObject& r, TIMESPAN& out) {
    return TakeObject(host->GetValueTypes()->AsTimeSpan(r), out);
}
bool TakeResult(ILUA* host, const LuaObject& r, GCOOR& out) {
    return TakeObject(host->GetValueTypes()->AsGcoor(r), out);
}

// Restores a flag when the scope ends.
class FLAG_SCOPE {
public:
    // The scope restores the earlier value instead of clearing the flag, because scopes nest: a
    // write-back inside a recompute must leave busy_ true for the rest of the recompute.
    FLAG_SCOPE(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~FLAG_SCOPE() { flag_ = saved_; }
    FLAG_SCOPE(const FLAG_SCOPE&) = delete;
    FLAG_SCOPE& operator=(const FLAG_SCOPE&) = delete;

private:
    bool& flag_;
    bool saved_;
};

// KIND must be the kind of BASE, because the casts of other models rely on BASE::T belonging to
// it.
template <typename BASE, int32_t KIND>
class PROXY_MODEL final : public BASE, public LUA_SCRIPT_MODEL, public IPROXY_MODEL, public LUA_REENTRANT_MODEL {
public:
    using T = typename BASE::T;

    // The binding is borrowed and used through Host() on later calls, so it must outlive the
    // proxy. The first value is stored without notifying.
    explicit PROXY_MODEL(LUA_MODEL_TYPES* binding) : binding_(binding) { this->value_ = ZeroValue<T>(); }

    ~PROXY_MODEL() override {
        // The viewers call back into this object, so they are detached before the members they
        // would touch are destroyed. While the watchers go, busy_ makes a change callback return
        // at once.
        if (sourceViewer_ != nullptr) {
            sourceViewer_->Detach();
            sourceViewer_.reset();
        }
        {
            FLAG_SCOPE busy(busy_, true);
            DestroyWatchers();
        }
    }

    bool IsProxy() const override { return true; }
    bool IsSaved() const override { return false; }

    // A set from outside: the write-back may remove the proxy, which then
    // ends after the whole set.
    void Set(MODEL_ARG<T> value) override {
        RUNNING_CALL running(this);
        BASE::Set(value);
    }

    // Viewers are told first, then the value is written back. WriteBack reads value_ afresh, so if
    // a viewer has set the proxy again meanwhile, the newer value goes out.
    void NotifyViewers() override {
        RUNNING_CALL running(this);
        BASE::NotifyViewers();
        WriteBack();
    }

    void GetDescriptor(PROXY_DESCRIPTION& out) override {
        out.source = model_;
        out.modelPath = modelPath_;
        out.boundModel = boundModel_;
        out.getter = getter_;
        out.setter = setter_;
        out.observe = observe_;
        out.content = content_;
        out.started = started_;
    }

    void SetModel(const LuaObject& model, LUA_MODEL_PATH* path, LUA_MODEL_ACCESS_OBJECT* bound) override {
        RUNNING_CALL running(this);
        // model_ must hold the source that path and bound were taken from, since it keeps their
        // userdata alive. Rebinding moves the viewer only; there is no recompute here.
        if (&model != &model_) model_ = model;
        modelPath_ = path;
        boundModel_ = bound;
        RebindSource();
    }
    LuaObject GetModel() override { return model_; }

    void SetObserve(const std::vector<LuaObject>& observe) override {
        if (&observe != &observe_) observe_ = observe;
        RebuildWatchers();
    }
    std::vector<LuaObject> GetObserve() override { return observe_; }

    void SetGetter(const LuaObject& getter) override {
        RUNNING_CALL running(this);
        if (&getter != &getter_) getter_ = getter;
        Recompute();
    }
    LuaObject GetGetter() override { return getter_; }

    void SetSetter(const LuaObject& setter) override {
        if (&setter != &setter_) setter_ = setter;
    }
    LuaObject GetSetter() override { return setter_; }

    // The class itself only stores the content, but a getter may depend on it, so a change
    // recomputes the value at once.
    void SetContent(const LuaObject& content) override {
        RUNNING_CALL running(this);
        if (&content != &content_) content_ = content;
        Recompute();
    }
    LuaObject GetContent() override { return content_; }

    void Refresh() override {
        RUNNING_CALL running(this);
        Recompute();
    }
    void Start() override {
        RUNNING_CALL running(this);
        started_ = true;
        Recompute();
    }
    // Stopping halts recomputes only: WriteBack does not test started_, so a changed value on a
    // stopped proxy can still go out.
    void Stop() override { started_ = false; }

    void Configure(const PROXY_DESCRIPTION& description) override {
        RUNNING_CALL running(this);
        // The description may be this proxy's own: copy it first.
        const PROXY_DESCRIPTION copy = description;
        started_ = copy.started;
        SetModel(copy.source, copy.modelPath, copy.boundModel);
        // Getter, setter and content are assigned directly, because SetGetter and SetContent would
        // each recompute and run the getter on a half-configured proxy. The one Recompute comes
        // last, when all parts are in place.
        getter_ = copy.getter;
        setter_ = copy.setter;
        SetObserve(copy.observe);
        content_ = copy.content;
        Recompute();
    }

private:
    ILUA* Host() const { return binding_->GetHost(); }

    // The model a path object names, or null.
    IMODEL* PathModel(const LuaObject& value) {
        LUA_MODEL_NAMESPACE* models = Host()->GetModelNamespace();
        LUA_MODEL_PATH* path = models != nullptr ? models->GetPathClass()->AsModelPath(value) : nullptr;
        return path != nullptr ? LUA_MODEL_PATH::GetModel(*path, true) : nullptr;
    }

    // The path is resolved again on each call. The kind is compared before the unchecked cast, so
    // a path to a model of another kind, say a DOUBLE for an INT proxy, counts as no model.
    SOME_MODEL<T, KIND>* TypedPathModel() {
        IMODEL* model = PathModel(model_);
        if (model == nullptr || model->GetKind() != KIND) return nullptr;
        return static_cast<SOME_MODEL<T, KIND>*>(model);
    }

    // The value of the source; false when a getter call failed.
    bool Evaluate(T& out) {
        // The getter has priority over the source model. A failed call returns false and the proxy
        // keeps its old value; a call that succeeds with an unusable result gives the zero value.
        // A BOOL getter that returns the number 1 thus yields false, since only a script boolean
        // counts.
        out = ZeroValue<T>();
        if (getter_.IsFunction()) {
            LuaObject result;
            if (!CallGetter(result)) return false;
            T taken;
            if (TakeResult(Host(), result, taken)) out = taken;
            return true;
        }
        if (SOME_MODEL<T, KIND>* source = TypedPathModel()) out = source->Get();
        return true;
    }

    // A new access object for this proxy, with an empty name.
    LuaObject SelfAccess() { return binding_->GetAccessClass()->NewModelAccess(CSTRING(), this).second; }

    bool CallGetter(LuaObject& result) {
        std::vector<LuaObject> arguments{SelfAccess()};
        std::vector<LuaObject> results;
        if (!Host()->CallFunction(getter_, arguments, results)) return false;
        if (!results.empty()) result = results.front();
        return true;
    }

    void CallSetter(const T& value) {
        if (!setter_.IsFunction()) return;
        std::vector<LuaObject> arguments{MakeValueHandle(Host(), value), SelfAccess()};
        std::vector<LuaObject> results;
        (void)Host()->CallFunction(setter_, arguments, results);
    }

    // Each caller holds a RUNNING_CALL, so BASE::Set is called directly, past this class's own
    // Set. busy_ stays set through evaluation and store, so changes that the getter causes in
    // watched models start no second recompute.
    void Recompute() {
        if (!started_ || !alive_) return;
        FLAG_SCOPE busy(busy_, true);
        T value;
        if (Evaluate(value)) BASE::Set(value);
    }

    void WriteBack() {
        if (!alive_) return;
        FLAG_SCOPE busy(busy_, true);
        // A source takes precedence over the setter: with a non-nil model_ the setter is not
        // called, even when the path yields no model of this kind. If the target's change comes
        // back to OnSourceChanged during the set, busy_ stops it there.
        if (!model_.IsNil()) {
            if (SOME_MODEL<T, KIND>* target = TypedPathModel()) target->Set(this->value_);
            return;
        }
        CallSetter(this->value_);
    }

    void OnSourceChanged(IMODEL*) {
        if (busy_) return;
        RUNNING_CALL running(this);
        Recompute();
    }
    void OnWatchedChanged(IMODEL* model, const int32_t&) { OnSourceChanged(model); }
    // Losing the source, or any one observed model, ends both directions: Recompute and WriteBack
    // test alive_ first and return.
    void OnSourceDestroyed() { alive_ = false; }
    void OnWatchedDestroyed(const int32_t&) { alive_ = false; }

    void RebindSource() {
        if (sourceViewer_ != nullptr) {
            sourceViewer_->Detach();
            sourceViewer_.reset();
        }
        // A path wins over a bound model; with neither, the proxy goes without a source viewer.
        IMODEL* source = nullptr;
        if (modelPath_ != nullptr) {
            source = LUA_MODEL_PATH::GetModel(*modelPath_, true);
        } else if (boundModel_ != nullptr) {
            source = boundModel_->model.Get();
        }
        if (source == nullptr) return;
        std::unique_ptr<MODEL_CALLBACK_VIEWER> viewer(new MODEL_CALLBACK_VIEWER(
            NewCallback(this, &PROXY_MODEL::OnSourceChanged), NewCallback(this, &PROXY_MODEL::OnSourceDestroyed)));
        viewer->SetModel(source);
        viewer->Attach();
        if (sourceViewer_ != nullptr) sourceViewer_->Detach();
        sourceViewer_ = std::move(viewer);
    }

    void DestroyWatchers() {
        for (std::unique_ptr<MODEL_INDEXED_CALLBACK_VIEWER>& watcher : watchers_) watcher->Detach();
        watchers_.clear();
    }

    void RebuildWatchers() {
        FLAG_SCOPE busy(busy_, true);
        DestroyWatchers();
        watchers_.reserve(observe_.size());
        LUA_MODEL_NAMESPACE* models = Host()->GetModelNamespace();
        for (const LuaObject& entry : observe_) {
            LUA_MODEL_PATH* path = models != nullptr ? models->GetPathClass()->AsModelPath(entry) : nullptr;
            IMODEL* model = path != nullptr ? LUA_MODEL_PATH::GetModel(*path, true) : nullptr;
            // Entries without a model are skipped, so the index counts the watchers made, not the
            // positions in observe_: if the second of three paths gives no model, the third gets
            // index 1.
            if (model == nullptr) continue;
            std::unique_ptr<MODEL_INDEXED_CALLBACK_VIEWER> watcher(new MODEL_INDEXED_CALLBACK_VIEWER(
                static_cast<int32_t>(watchers_.size()), NewCallback(this, &PROXY_MODEL::OnWatchedChanged),
                NewCallback(this, &PROXY_MODEL::OnWatchedDestroyed)));
            watcher->SetModel(model);
            watcher->Attach();
            watchers_.push_back(std::move(watcher));
        }
    }

    LUA_MODEL_TYPES* binding_;
    bool alive_ = true;
    bool started_ = false;
    bool busy_ = false;
    LuaObject model_;
    LUA_MODEL_PATH* modelPath_ = nullptr;
    LUA_MODEL_ACCESS_OBJECT* boundModel_ = nullptr;
    std::unique_ptr<MODEL_CALLBACK_VIEWER> sourceViewer_;
    LuaObject getter_;
    LuaObject setter_;
    std::vector<LuaObject> observe_;
    std::vector<std::unique_ptr<MODEL_INDEXED_CALLBACK_VIEWER>> watchers_;
    LuaObject content_;
};

}  // namespace

// The proxy comes back unconfigured and stopped; a kind outside the value kinds, such as a list,
// gives null. The coordinate proxy is built on LUA_SCRIPT_GCOOR_SET, so its sets keep "valid" in
// step too.
std::unique_ptr<IMODEL> MakeProxyModel(LUA_MODEL_TYPES* binding, int32_t kind) {
    switch (kind) {
        case MODEL_KIND_BOOL: return std::unique_ptr<IMODEL>(new PROXY_MODEL<BOOL_VALUE_MODEL, MODEL_KIND_BOOL>(binding));
        case MODEL_KIND_INT: return std::unique_ptr<IMODEL>(new PROXY_MODEL<INT_VALUE_MODEL, MODEL_KIND_INT>(binding));
        case MODEL_KIND_QWORD:
            return std::unique_ptr<IMODEL>(new PROXY_MODEL<QWORD_VALUE_MODEL, MODEL_KIND_QWORD>(binding));
        case MODEL_KIND_DOUBLE:
            return std::unique_ptr<IMODEL>(new PROXY_MODEL<DOUBLE_VALUE_MODEL, MODEL_KIND_DOUBLE>(binding));
        case MODEL_KIND_CSTRING:
            return std::unique_ptr<IMODEL>(new PROXY_MODEL<CSTRING_VALUE_MODEL, MODEL_KIND_CSTRING>(binding));
        case MODEL_KIND_WSTRING:
            return std::unique_ptr<IMODEL>(new PROXY_MODEL<WSTRING_VALUE_MODEL, MODEL_KIND_WSTRING>(binding));
        case MODEL_KIND_DATE: return std::unique_ptr<IMODEL>(new PROXY_MODEL<DATE_VALUE_MODEL, MODEL_KIND_DATE>(binding));
        case MODEL_KIND_DATETIME:
            return std::unique_ptr<IMODEL>(new PROXY_MODEL<DATETIME_VALUE_MODEL, MODEL_KIND_DATETIME>(binding));
        case MODEL_KIND_TIME: return std::unique_ptr<IMODEL>(new PROXY_MODEL<TIME_VALUE_MODEL, MODEL_KIND_TIME>(binding));
        case MODEL_KIND_TIMESPAN:
            return std::unique_ptr<IMODEL>(new PROXY_MODEL<TIMESPAN_VALUE_MODEL, MODEL_KIND_TIMESPAN>(binding));
        case MODEL_KIND_GCOOR:
            return std::unique_ptr<IMODEL>(
                new PROXY_MODEL<LUA_SCRIPT_GCOOR_SET<GCOOR_VALUE_MODEL>, MODEL_KIND_GCOOR>(binding));
        default: return nullptr;
    }
}

IPROXY_MODEL* AsProxyModel(IMODEL* model) { return dynamic_cast<IPROXY_MODEL*>(model); }

// A null model or one of another kind empties out instead of leaving its earlier text, so callers
// need no check of their own.
void GetModelCStringOrEmpty(IMODEL* model, CSTRING& out) {
    if (model != nullptr && model->GetKind() == MODEL_KIND_CSTRING) {
        out = static_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(model)->Get();
    } else {
        out = CSTRING();
    }
}

void GetModelWStringOrEmpty(IMODEL* model, WSTRING& out) {
    if (model != nullptr && model->GetKind() == MODEL_KIND_WSTRING) {
        out = static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(model)->Get();
    } else {
        out = WSTRING();
    }
}
