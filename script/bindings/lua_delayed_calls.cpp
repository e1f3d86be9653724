/*
 * Runs script functions after a count of ticks. DoDelayed appends an entry to entries_, Step
 * counts the entries down and calls the due ones, and Remove takes one out by id. Called functions
 * may themselves schedule, kill or replace entries, so Step takes what it needs from an entry
 * before it makes a call. The closed_ flag stops new entries, and stepping_ marks those added
 * while a step is running.
 */
#include "script/bindings/lua_delayed_calls.h"

#include "kvcore/implementation/program_director.h"
#include "platform/clock.h"
#include "script/bindings/lua_call_time_limit.h"
#include "script/bindings/lua_trampolines.h"

namespace {

// The last id handed out, shared by every schedule of the process.
int32_t g_lastDelayedCallId = 0;

// Calls the function on top in protected mode; an error is dropped.
void CallDroppingErrors(lua_State* L, const LuaObject& function) {
    const int32_t top = LuaGetTop(L);
    function.Push();
    LuaTimedPCall(L, 0, 0, 0);
    // A failed call leaves its error message on the stack; restoring the old top drops it, so the
    // caller's stack is unchanged either way.
    LuaSetTop(L, top);
}

}  // namespace

LUA_DELAYED_CALLS::LUA_DELAYED_CALLS(lua_State* L) : state_(L) {
    const LuaObject globals = LuaObject::Globals(L);
    const struct {
        const char* name;
        LuaBoundFunction function;
    } functions[] = {
        {"doDelayed", &DoDelayedFunction},
        {"replaceDelayed", &ReplaceDelayedFunction},
        {"killDelayed", &KillDelayedFunction},
        {"getTickCount", &GetTickCountFunction},
    };
    // All four globals share one trampoline; the pair stored with each closure tells them apart
    // and leads back to this object.
    for (const auto& f : functions) {
        const LuaBoundFunctionPair pair{this, f.function};
        globals.SetClosureField(f.name, &LuaBoundFunctionTrampoline, 0, nullptr, 0, &pair, sizeof pair);
    }
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        const PHASE_CALLBACK_SPEC spec{PHASE_CLOSE_SIGNAL, nullptr, 0, 100};
        director->RegisterPhaseCallback(&closeSignal_, NewCallback(this, &LUA_DELAYED_CALLS::OnCloseSignal), &spec);
    }
}

LUA_DELAYED_CALLS::~LUA_DELAYED_CALLS() { closeSignal_.Reset(0); }

void LUA_DELAYED_CALLS::OnCloseSignal() {
    entries_.clear();
    closed_ = true;
    closeSignal_.Reset(0);
}

int LUA_DELAYED_CALLS::DoDelayedFunction(void* object, lua_State* L) {
    return static_cast<LUA_DELAYED_CALLS*>(object)->DoDelayed(L, 0);
}

// Takes the old id first and then the arguments of doDelayed. The new entry goes to the end of the
// list under a new id, and it is made even when the old id matches nothing.
int LUA_DELAYED_CALLS::ReplaceDelayedFunction(void* object, lua_State* L) {
    LUA_DELAYED_CALLS* self = static_cast<LUA_DELAYED_CALLS*>(object);
    if (LuaType(L, 1) == LUA_TAG_NUMBER) self->Remove(LuaToNumber(L, 1));
    return self->DoDelayed(L, 1);
}

int LUA_DELAYED_CALLS::KillDelayedFunction(void* object, lua_State* L) {
    // An absent or nil argument is ignored. Ids count up from 1, so the 0 of an unreadable id
    // finds no entry.
    if (LuaType(L, 1) > LUA_TAG_NIL) {
        const int32_t id = LuaToNumber(L, 1);  // 0 when it reads as no number
        LuaSetTop(L, 0);
        static_cast<LUA_DELAYED_CALLS*>(object)->Remove(id);
    }
    LuaPushNil(L);
    return 1;
}

int LUA_DELAYED_CALLS::GetTickCountFunction(void*, lua_State* L) {
    LuaPushNumber(L, static_cast<LuaNumber>(platform::GetTickCount()));
    return 1;
}

int LUA_DELAYED_CALLS::DoDelayed(lua_State* L, int32_t skip) {
    if (closed_) return 0;
    const int32_t top = LuaGetTop(L);
    const int32_t delay = LuaToNumber(L, skip + 1);  // 0 when it reads as no number
    // The repeat flag counts only as the last argument: doDelayed(5, f, true) repeats, but a
    // fourth argument makes the call a single one.
    const bool repeat = top == skip + 3 && LuaToBoolean(L, skip + 3);
    LuaObject function(L);
    if (top >= skip + 2) function.AssignSlot(LuaStackSlot::Make(L, skip + 2));
    if (function.IsString()) {
        // A text that does not compile stays a text: its call fails silently.
        size_t length = 0;
        const char* text = LuaToLString(L, skip + 2, &length);
        if (LuaLoadBuffer(L, text, length, text) == LUA_STATUS_OK) function.AssignSlot(LuaStackSlot::Top(L));
    }
    // Drops the compiled chunk or the compile error that LuaLoadBuffer pushed.
    LuaSetTop(L, top);
    // Zero runs the function at once and returns 0, which is no entry's id. A negative delay is
    // stored and comes due in the first step that counts it.
    if (delay != 0) {
        std::unique_ptr<DELAYED_CALL> entry(
            new DELAYED_CALL{repeat ? 1 : 0, ++g_lastDelayedCallId, delay, delay, function, stepping_});
        // Read before the move, which leaves entry null.
        const int32_t id = entry->id;
        entries_.push_back(std::move(entry));
        LuaPushNumber(L, id);
        return 1;
    }
    CallDroppingErrors(L, function);
    LuaPushNumber(L, 0);
    return 1;
}

void LUA_DELAYED_CALLS::Remove(int32_t id) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if ((*it)->id == id) {
            entries_.erase(it);
            return;
        }
    }
}

void LUA_DELAYED_CALLS::Step() {
    const bool outerStep = stepping_;
    stepping_ = true;
    size_t i = 0;
    while (i < entries_.size()) {
        DELAYED_CALL& entry = *entries_[i];
        if (entry.addedInStep) {
            ++i;
            continue;
        }
        // Tested before the decrement: a delay of 3 goes 3, 2, 1 and is due in the third step, a
        // delay of 1 in the first.
        const bool due = entry.remaining < 2;
        --entry.remaining;
        if (!due) {
            ++i;
            continue;
        }
        if (entry.repeat != 0) {
            entry.remaining = entry.period;
            // The called function may remove its own entry, which frees it. The copy keeps the
            // function alive, and entry must not be used after the call.
            const LuaObject function = entry.function;
            ++i;
            CallDroppingErrors(state_, function);
        } else {
            // Taken out of the list before the call, so the function cannot find its own id any
            // more; done keeps it alive until the call returns. The next entry moves to index i,
            // so i stays.
            const std::unique_ptr<DELAYED_CALL> done = std::move(entries_[i]);
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            CallDroppingErrors(state_, done->function);
        }
    }
    stepping_ = outerStep;
    // A step started from inside a called function leaves the marks alone; the outermost step
    // clears them once its own pass is over.
    if (outerStep) return;
    for (const std::unique_ptr<DELAYED_CALL>& entry : entries_) entry->addedInStep = false;
}
