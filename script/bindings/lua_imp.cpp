/*
 * Hosts one Lua state: it creates the state, adds the bindings and script globals, runs chunks and
 * functions, and reports their errors. Tick drives garbage collection and the delayed calls. Calls
 * with results go through CallFunction, which needs an empty stack; the conversions, assignment
 * and text helpers build on it. g_currentHost and g_hostThread let GetLuaStackTrace find the state
 * from outside the class. When no state can be created, the constructor stops early and the
 * bindings stay null.
 */
#include "script/bindings/lua_imp.h"

#include "basic/debug_logger.h"
#include "basic/format_engine.h"
#include "basic/implementation_registry.h"
#include "basic/kvstring.h"
#include "basic/memory.h"
#include "basic/text_convert.h"
#include "config/config_getters.h"
#include "kvcore/implementation/app_folder.h"
#include "kvcore/implementation/crash_log.h"
#include "script/bindings/lua_call_error.h"
#include "script/bindings/lua_value_dump.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>

DEFINE_INTERFACE_NAME(ILUA)

namespace {

class LUA_IMP_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new LUA_IMP(); }
};

LUA_IMP_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ILUA::NAME(), "LUA_IMP", 2);

enum : int32_t {
    kTicksPerCollection = 25,
    kBytesPerTick = 1024,
    kStackTraceLevels = 15,
    kPositionLevels = 19,
    kDefaultCallTimeoutMs = 5000,
};

// The host whose state is alive, and the thread it lives on.
std::atomic<LUA_IMP*> g_currentHost{nullptr};
std::thread::id g_hostThread;

// "_ALERT": no output; a number argument becomes its text in place.
int Alert(lua_State* L) {
    if (LuaType(L, 1) == LUA_TAG_NUMBER) LuaToLString(L, 1, nullptr);
    return 0;
}

// Runs inside LuaCPCall, so an error raised here comes back to SetUpState as a status. The globals
// are set after the libraries and so replace library entries of the same name.
int OpenStateLibraries(lua_State* L) {
    LuaOpenLibraries(L);
    LuaPushCFunction(L, &LuaDumpGlobalsFunction);
    LuaSetField(L, LUA_GLOBALS_INDEX, "LuaDumpGlobals");
    LuaPushCFunction(L, &LuaDumpObjectFunction);
    LuaSetField(L, LUA_GLOBALS_INDEX, "LuaDumpObject");
    LuaPushCFunction(L, &LuaDumpObjectFunction);
    LuaSetField(L, LUA_GLOBALS_INDEX, "LuaDumpFile");
    LuaPushCFunction(L, &LuaBaseLog);
    LuaSetField(L, LUA_GLOBALS_INDEX, "LOG");
    LuaPushCFunction(L, &Alert);
    LuaSetField(L, LUA_GLOBALS_INDEX, "_ALERT");
    return 0;
}

// Appends "file:line: " of the level when it runs a script line.
bool AppendLevelPosition(lua_State* L, int32_t level, char* out, size_t size) {
    LuaDebugRecord record;
    if (!LuaGetStack(L, level, &record)) return false;
    LuaGetInfo(L, "Sl", &record);
    // A C function has no current line. In that case out is left untouched, which GetLuaStackTrace
    // relies on when it measures the buffer again.
    if (record.currentLine <= 0) return false;
    FormatToBuffer(out, size, "%s:%d: ", record.shortSource, record.currentLine);
    return true;
}

// Stricter than Lua's own truth test: a number or a string does not count as true.
bool IsTrueBoolean(const LuaObject& value) {
    return value.GetType() == LUA_TAG_BOOLEAN && value.GetValue().value.boolean != 0;
}

// Text of a string or wide string (as UTF-8); false for other values.
bool MessageText(const LuaObject& value, CSTRING& out) {
    if (value.GetType() == LUA_TAG_STRING) {
        out.AssignChars(static_cast<const char*>(value.GetStringData()), static_cast<int32_t>(value.GetSize()));
        return true;
    }
    if (value.GetType() == LUA_TAG_WSTRING) {
        out = WideToUtf8N(static_cast<const char16_t*>(value.GetStringData()), static_cast<int32_t>(value.GetSize()));
        return true;
    }
    return false;
}

// Channel names from scripts live as long as the process: the logger may
// keep a line's channel pointer until its destinations are configured.
const char* LastingChannelName(const char* name) {
    static std::set<std::string> names;
    // Set nodes do not move when others are added, so the pointer stays valid, and a repeated name
    // gives the same pointer again.
    return names.insert(name).first->c_str();
}

}  // namespace

// Follows Lua's allocator contract: a new size of 0 frees the block and returns null, and any
// other size allocates or resizes. A null result for a non-zero size makes Lua raise a memory
// error.
void* LuaHostAllocator(void*, void* block, size_t, size_t newSize, const char*, int) {
    if (newSize == 0) {
        FreeMemory(block);
        return nullptr;
    }
    return ReallocMemory(block, newSize);
}

// Writes one label for each of up to 15 levels, followed by the position where the level runs a
// script line. The text is always terminated, is cut to the buffer size, and its length is
// returned.
size_t GetLuaStackTrace(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    buffer[0] = '\0';
    LUA_IMP* host = g_currentHost.load();
    // A Lua state must not be read while another thread runs it, so callers on other threads get
    // an empty trace.
    if (host == nullptr || host->GetState() == nullptr || std::this_thread::get_id() != g_hostThread) return 0;
    lua_State* L = host->GetState();
    size_t length = 0;
    for (int32_t level = 0; level < kStackTraceLevels && length + 1 < size; ++level) {
        const int n = FormatToBuffer(buffer + length, size - length, "\nLua stack[%2d] : ", level);
        if (n < 0) break;
        // Measured again instead of adding n, because the formatted length can be more than what
        // fitted.
        length = std::strlen(buffer);
        if (length + 1 < size) AppendLevelPosition(L, level, buffer + length, size - length);
        length = std::strlen(buffer);
    }
    return length;
}

LUA_IMP::LUA_IMP() {
    state_ = LuaNewState(&LuaHostAllocator, nullptr);
    if (state_ == nullptr) return;
    SetUpState();
    // Set before the host is published, so a thread that loads g_currentHost also sees this id.
    g_hostThread = std::this_thread::get_id();
    g_currentHost.store(this);
    CreateBindings();
    const LuaObject globals = LuaObject::Globals(state_);
    // Added after the libraries were opened, so this dofile takes the place of Lua's own.
    LuaAddMethod(globals, CSTRING::ConstructLiteral("dofile"), this, &LUA_IMP::ScriptDoFile);
    LuaAddMethod(globals, CSTRING::ConstructLiteral("myDoFile"), this, &LUA_IMP::ScriptDoFile);
    LuaAddMethod(globals, CSTRING::ConstructLiteral("ASSERT"), this, &LUA_IMP::Assert);
    LuaAddMethod(globals, CSTRING::ConstructLiteral("debug_log"), this, &LUA_IMP::DebugLog);
    errorLogging_ = GetConfigBoolW(u"debug", u"lua_error_logging", false);
    compileOnTheFly_ = GetConfigBool("debug", "lua_compile_on_the_fly", true);
    callTimeLimit_.reset(
        new LUA_CALL_TIME_LIMIT(state_, GetConfigInt("debug", "lua_call_timeout_msec", kDefaultCallTimeoutMs)));
    SetScriptStackHook(&GetLuaStackTrace);
}

// The bindings and the time limit work on the state, so they go before LuaCloseState.
LUA_IMP::~LUA_IMP() {
    DestroyBindings();
    callTimeLimit_.reset();
    if (state_ != nullptr) {
        LOG(lua, 3, "Lua state destroyed");
        LuaCloseState(state_);
        state_ = nullptr;
    }
    LUA_IMP* self = this;
    // Clears the global only if it still names this host; a host created later keeps its entry and
    // the stack hook. The exchange writes to its first argument on failure, hence the local copy
    // of this.
    if (g_currentHost.compare_exchange_strong(self, nullptr)) SetScriptStackHook(nullptr);
    indexedFormat_.reset();
}

void LUA_IMP::CreateBindings() {
    // In this order, each reaching those before it through the host: value
    // types, the var class, the model namespace and model types (when their
    // library entered them), regular expressions, persistence; then
    // indexedFormat and the delayed calls.
    valueTypes_.reset(new LUA_VALUE_TYPES(this));
    varClass_.reset(new LUA_VAR_CLASS(this));
    for (int32_t slot = 0; slot < LUA_BINDING_SLOTS; ++slot) {
        const LUA_HOST_BINDING_MAKER maker = GetLuaHostBindingMaker(static_cast<LUA_HOST_BINDING_SLOT>(slot));
        // A slot without a maker stays null, which the getters and GetTypeName check for.
        if (maker != nullptr) hostBindings_[slot] = maker(this);
    }
    regexpClass_.reset(new LUA_REGEXP_CLASS(this));
    persistence_.reset(new LUA_PERSISTENCE(this));
    indexedFormat_.reset(new LUA_INDEXED_FORMAT(this));
    delayedCalls_.reset(new LUA_DELAYED_CALLS(state_));
}

void LUA_IMP::DestroyBindings() {
    // While the state lives, persistence first (it saves the persistent
    // script data), then regular expressions, the var class, model types,
    // model namespace and value types; the delayed calls last, dropping
    // every pending call. The indexedFormat holder goes after the state.
    persistence_.reset();
    regexpClass_.reset();
    varClass_.reset();
    for (int32_t slot = LUA_BINDING_SLOTS - 1; slot >= 0; --slot) hostBindings_[slot].reset();
    valueTypes_.reset();
    delayedCalls_.reset();
}

// Null when no library entered a maker for the slot, when the bindings are already destroyed, or
// when the binding is of another kind.
LUA_MODEL_NAMESPACE* LUA_IMP::GetModelNamespace() {
    LUA_HOST_BINDING* binding = hostBindings_[LUA_BINDING_MODEL_NAMESPACE].get();
    return binding != nullptr ? binding->AsModelNamespace() : nullptr;
}

LUA_MODEL_TYPES* LUA_IMP::GetModelTypes() {
    LUA_HOST_BINDING* binding = hostBindings_[LUA_BINDING_MODEL_TYPES].get();
    return binding != nullptr ? binding->AsModelTypes() : nullptr;
}

void LUA_IMP::SetUpState() {
    const int32_t top = LuaGetTop(state_);
    // A failure is only logged and the host carries on with what was opened. The reset of the top
    // below then drops the error message.
    if (LuaCPCall(state_, &OpenStateLibraries, nullptr) != LUA_STATUS_OK) {
        LOG(lua, 1, "LUA_IMP::SetUpState opening the libraries failed: %s", LuaToLString(state_, -1, nullptr));
    }
    LuaSetTop(state_, top);
    // Scripts' own file names (loadfile, dofile, require) resolve in the
    // program's folder.
    LuaSetScriptFolder(state_, GetAppFolder().GetText());
}

void LUA_IMP::Tick(int32_t ticks) {
    if (state_ == nullptr) return;
    CollectByTicks(ticks);
    if (delayedCalls_ == nullptr || delayedCalls_->IsEmpty()) return;
    // One step for each tick passed: Tick(3) makes a call with a delay of 2 due in the second
    // round. The list may become empty on the way, and the remaining steps then do nothing.
    for (int32_t i = 0; i < ticks; ++i) delayedCalls_->Step();
}

// Saves up ticks and collects once at least 25 are due. With 60 ticks and no remainder,
// collections is 2, 10 ticks are carried over, and the debt is 2 * 25 * 1024 = 51,200 bytes.
void LUA_IMP::CollectByTicks(int32_t ticks) {
    tickRemainder_ += ticks;
    if (tickRemainder_ < kTicksPerCollection) return;
    const uint32_t collections = static_cast<uint32_t>(tickRemainder_ / kTicksPerCollection);
    tickRemainder_ %= kTicksPerCollection;
    LuaGlobalState* g = state_->global;
    const uint64_t debt = uint64_t{collections} * kTicksPerCollection * kBytesPerTick;
    // Setting the threshold below the bytes in use makes the collector count as behind by the
    // debt. A debt larger than the heap is clamped to 0, as the unsigned subtraction would wrap.
    g->threshold = debt > g->bytesInUse ? 0 : static_cast<uint32_t>(g->bytesInUse - debt);
    do {
        LuaGcStep(state_);
    } while (g->phase != LUA_GC_PAUSE && g->threshold <= g->bytesInUse);
}

// Calls the function in protected mode under the time limit and collects all its results. On
// failure it returns false and leaves the results vector as it was.
bool LUA_IMP::CallFunction(const LuaObject& function, const std::vector<LuaObject>& arguments,
                           std::vector<LuaObject>& results) {
    lua_State* L = state_;
    // Results are read from index 1 up and the whole stack is cleared at the end, so values of a
    // caller would be mistaken for results and then lost.
    if (LuaGetTop(L) != 0) {
        LOG(lua, 1, "call with empty lua stack otherwise stack corruption will occur");
        return false;
    }
    if (function.GetType() != LUA_TAG_FUNCTION) {
        LOG(lua, 1, "LuaObject is not lua function");
        return false;
    }
    // The extra slot is for the function itself.
    if (!LuaCheckStack(L, static_cast<int32_t>(arguments.size()) + 1)) {
        LOG(lua, 1, "LUA_IMP::CallFunction too many arguments (%d)", static_cast<int32_t>(arguments.size()));
        return false;
    }
    function.Push();
    for (const LuaObject& argument : arguments) argument.Push();
    const int32_t status = LuaTimedPCall(L, static_cast<int32_t>(arguments.size()), LUA_ALL_RESULTS, 0);
    if (status != LUA_STATUS_OK) {
        LogScriptCallError(L, 1);
    } else {
        const int32_t count = LuaGetTop(L);
        results.clear();
        results.reserve(static_cast<size_t>(count));
        // Each result is taken into a LuaObject before the stack is cleared below.
        for (int32_t i = 1; i <= count; ++i) results.emplace_back(LuaStackSlot::Make(L, i));
    }
    LuaSetTop(L, 0);
    return status == LUA_STATUS_OK;
}

bool LUA_IMP::IsBasicConvertible(const LuaObject& value) {
    switch (value.GetType()) {
        case LUA_TAG_BOOLEAN:
        case LUA_TAG_NUMBER:
        case LUA_TAG_STRING:
        case LUA_TAG_WSTRING:
            return true;
        default:
            // Objects of the value types binding count as basic too; nil, plain tables and
            // functions do not.
            return valueTypes_ != nullptr && valueTypes_->InstanceTypeName(value) != nullptr;
    }
}

// Basic values pass through unchanged. Others need a __tobasictype function in their metatable
// that returns exactly one value, and that value must be basic itself, as it is not converted a
// second time. On false, out is not changed.
bool LUA_IMP::ToBasicType(const LuaObject& value, LuaObject& out) {
    if (IsBasicConvertible(value)) {
        out = value;
        return true;
    }
    const LuaObject metatable = value.GetMetatable();
    if (!metatable.IsTable()) return false;
    const LuaObject handler = metatable.RawGetField("__tobasictype");
    if (!handler.IsFunction()) return false;
    std::vector<LuaObject> results;
    if (!CallFunction(handler, {value}, results) || results.size() != 1 || !IsBasicConvertible(results[0]))
        return false;
    out = results[0];
    return true;
}

// Leaves the assignment to the target's __assign handler, called with the target and then the
// value. False means that there is no handler or that it failed or refused.
bool LUA_IMP::AssignValue(const LuaObject& value, const LuaObject& target) {
    const int32_t type = target.GetType();
    if (type != LUA_TAG_TABLE && type != LUA_TAG_USERDATA && type != LUA_TAG_LIGHTUSERDATA) return false;
    const LuaObject metatable = target.GetMetatable();
    if (!metatable.IsTable()) return false;
    const LuaObject handler = metatable.RawGetField("__assign");
    if (!handler.IsFunction()) return false;
    std::vector<LuaObject> results;
    if (!CallFunction(handler, {target, value}, results)) return false;
    // A handler that returns nothing has accepted the value. One that does return something must
    // return the boolean true first; nil or 1 counts as a refusal.
    return results.empty() || IsTrueBoolean(results[0]);
}

CSTRING LUA_IMP::GetScriptPosition() {
    char position[256];
    // Starts at level 1, as level 0 is the running function itself. Levels without a script line
    // are passed over, so an error raised in a C function is placed at the nearest script line
    // that led to it.
    for (int32_t level = 1; level <= kPositionLevels; ++level) {
        LuaDebugRecord record;
        if (!LuaGetStack(state_, level, &record)) break;
        if (AppendLevelPosition(state_, level, position, sizeof position)) {
            CSTRING text;
            text.AssignCStr(position);
            return text;
        }
    }
    return CSTRING();
}

void LUA_IMP::ReportError(const char* message) { ReportErrorAt(GetScriptPosition().GetText(), message); }

void LUA_IMP::ReportErrorAt(const char* first, const char* second) {
    // A sink replaces the log completely and gets the report whatever the logging setting says.
    if (errorSink_ != nullptr) {
        errorSink_->Report(first, second);
        return;
    }
    // Checked before the trace is built, so disabled logging costs no walk of the stack.
    if (!errorLogging_ || !DEBUG_LOGGER::IsEnabled()) return;
    char trace[kStackTraceLevels * 300];
    GetLuaStackTrace(trace, sizeof trace);
    LOG(lua, 1, "%s: %s [%s]", first, second, trace);
}

// Expects the error message on top of the stack, where a failed load or call leaves it, and pops
// it. A message that is no string is reported as empty text. The log line at the end is written
// even when a sink has taken the report.
void LUA_IMP::ReportLoadError() {
    const LuaObject message(LuaStackSlot::Top(state_));
    LuaPop(state_, 1);
    CSTRING text;
    if (message.IsString()) MessageText(message, text);
    ReportErrorAt("Error loading Lua script", text.GetText());
    LOG(lua, 1, "Error loading Lua script: %s", text.GetText());
}

// A length of -1 means zero-terminated text. The compiled chunk stays on the stack for RunLoaded,
// or the error message for ReportLoadError.
bool LUA_IMP::LoadBuffer(const char* buffer, int32_t length, const char* chunkName) {
    const size_t size = length == -1 ? std::strlen(buffer) : static_cast<size_t>(length);
    return LuaLoadBuffer(state_, buffer, size, chunkName != nullptr ? chunkName : "?") == LUA_STATUS_OK;
}

bool LUA_IMP::DoBuffer(const char* buffer, int32_t length, const char* chunkName, bool, const LuaObject* environment) {
    if (!LoadBuffer(buffer, length, chunkName)) {
        ReportLoadError();
        return false;
    }
    if (environment != nullptr) {
        environment->Push();
        // Takes the table off the stack and makes it the environment of the chunk just below,
        // which leaves the chunk on top for RunLoaded.
        LuaSetFenv(state_, -2);
    }
    return RunLoaded();
}

// On success the chunk's results stay on the stack, and the caller has to clear them before
// CallFunction can be used again.
bool LUA_IMP::RunLoaded() {
    if (LuaTimedPCall(state_, 0, LUA_ALL_RESULTS, 0) == LUA_STATUS_OK) return true;
    ReportLoadError();
    return false;
}

CSTRING& LUA_IMP::GetTypeName(CSTRING& out, const LuaObject& value) {
    // Indexed by type tag, so the order must match the tag values.
    static const char* const names[] = {"nil",   "boolean",  "light userdata", "number", "string",
                                        "table", "function", "userdata",       "thread", "wstring"};
    const int32_t type = value.GetType();
    const char* instanceName = valueTypes_ != nullptr ? valueTypes_->InstanceTypeName(value) : nullptr;
    // The first binding that knows the value names it; the plain Lua type name is used only when
    // none does, and an unknown tag gives empty text.
    for (int32_t slot = 0; instanceName == nullptr && slot < LUA_BINDING_SLOTS; ++slot) {
        if (hostBindings_[slot] != nullptr) instanceName = hostBindings_[slot]->InstanceTypeName(value);
    }
    if (instanceName != nullptr) {
        out.AssignCStr(instanceName);
        return out;
    }
    out.AssignCStr(type >= 0 && type < static_cast<int32_t>(sizeof names / sizeof names[0]) ? names[type] : "");
    return out;
}

// False when the global is no function, the call fails or the first result is no string; further
// results are ignored.
bool LUA_IMP::CallGlobalToText(const char* global, const LuaObject& value, CSTRING& out) {
    const LuaObject function = LuaObject::Globals(state_).GetField(global);
    if (!function.IsFunction()) return false;
    std::vector<LuaObject> results;
    if (!CallFunction(function, {value}, results) || results.empty() || !results[0].IsString()) return false;
    return MessageText(results[0], out);
}

bool LUA_IMP::ToStringByLua(const LuaObject& value, CSTRING& out) { return CallGlobalToText("tostring", value, out); }

bool LUA_IMP::ToDebugStringByLua(const LuaObject& value, CSTRING& out) {
    return CallGlobalToText("todebugstring", value, out);
}

// Only logs: the script runs on after a failed assertion. The texts are built after the condition
// is tested, so an assertion that holds makes no tostring calls.
void LUA_IMP::Assert(LuaObjectVector& arguments, LuaObjectVector&) {
    if (arguments.empty()) return;
    const LuaObject& condition = arguments[0];
    if (condition.IsTrue()) return;
    const LuaObject tostring = LuaObject::Globals(state_).GetField("tostring");
    std::string text;
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::vector<LuaObject> results;
        // An argument whose conversion fails is left out and the others are still logged, each on
        // its own line.
        if (!CallFunction(tostring, {arguments[i]}, results) || results.empty()) continue;
        const LuaObject& result = results[0];
        if (!result.IsString() && !result.IsNumber()) continue;
        if (!text.empty()) text += '\n';
        if (result.IsNumber()) {
            text += std::to_string(result.GetInteger());
        } else {
            text.append(static_cast<const char*>(result.GetStringData()), result.GetSize());
        }
    }
    LOG(lua, 1, "ASSERT failed: %s", text.c_str());
}

// Takes a message alone, a level and a message, or a channel with level and message in either
// order: debug_log("ai", 2, "x") and debug_log("ai", "x", 2) log the same. The defaults are
// channel "lua" and level 3. With three arguments and no number in the last two, nothing is
// logged.
void LUA_IMP::DebugLog(LuaObjectVector& arguments, LuaObjectVector&) {
    const size_t count = arguments.size();
    if (count == 0) return;
    const char* channel = "lua";
    int32_t level = 3;
    const LuaObject* message = &arguments[0];
    if (count == 2) {
        if (arguments[0].IsNumber()) level = arguments[0].GetInteger();
        message = &arguments[1];
    } else if (count >= 3) {
        CSTRING name;
        // The local name dies with this block while the channel is used after it, so the pointer
        // has to come from the lasting set.
        if (arguments[0].IsString() && MessageText(arguments[0], name)) channel = LastingChannelName(name.GetText());
        if (arguments[1].IsNumber()) {
            level = arguments[1].GetInteger();
            message = &arguments[2];
        } else if (arguments[2].IsNumber()) {
            level = arguments[2].GetInteger();
            message = &arguments[1];
        } else {
            return;
        }
    }
    CSTRING text;
    if (!MessageText(*message, text)) return;
    const LOG_CHANNEL logChannel{channel, level, ""};
    // The text goes in as an argument, so a percent sign from a script is not read as a format.
    DEBUG_LOGGER::Log(logChannel, "%s", text.GetText());
}
