// Lua 5.4 as the peer of the script benchmarks: one state with the standard
// libraries, chunks compiled once, global functions called with a count.
// Linked into the interpreter and expression benchmarks only.
#pragma once
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <chrono>

class LuaPeer {
 public:
  LuaPeer() : state_(luaL_newstate()) { luaL_openlibs(state_); }
  ~LuaPeer() { lua_close(state_); }
  LuaPeer(const LuaPeer&) = delete;
  LuaPeer& operator=(const LuaPeer&) = delete;

  // Runs a chunk (definitions of globals and functions): true when it ran.
  bool run(const char* chunk) { return luaL_dostring(state_, chunk) == LUA_OK; }
  // Calls the global function `name` with one integer argument.
  bool call(const char* name, lua_Integer argument) {
    lua_getglobal(state_, name);
    lua_pushinteger(state_, argument);
    return lua_pcall(state_, 1, 0, 0) == LUA_OK;
  }
  // A global holding a number (0 when it holds none).
  lua_Integer integer(const char* name) {
    lua_getglobal(state_, name);
    lua_Integer v = lua_tointeger(state_, -1);
    lua_pop(state_, 1);
    return v;
  }

 private:
  lua_State* state_;
};

using BenchClock = std::chrono::steady_clock;
inline double bench_seconds_since(BenchClock::time_point t0) {
  return std::chrono::duration<double>(BenchClock::now() - t0).count();
}
