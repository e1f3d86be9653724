// The process-wide slots of the script host.
//
// Kept in lua_imp.cpp: the running host (LUA_IMP), set while a host lives
// on its thread. It stays a slot: the crash path reads it to write the
// script call stack (the hook it installs with SetScriptStackHook,
// kvcore/slots.h), where no repository lookup may run, and it needs the
// concrete host's interpreter state.
#pragma once
