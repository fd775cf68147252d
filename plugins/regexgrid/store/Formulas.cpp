#include "Formulas.h"

#include <lua.hpp>

#include <cstdlib>
#include <chrono>
#include <new>
#include <utility>

namespace {

// Limits of one evaluation (prelude and expression for one row). Real formulas need a few
// hundred instructions, microseconds and kilobytes; the limits only keep a runaway or hostile
// formula from hanging or exhausting the host program.
const long long kInstructionLimit = 1000000;
// The count hook fires every this many instructions; it also checks the time then, as every
// library call does.
const int kHookInterval = 100;
// Counted from the evaluation's first time check (its first library call or hook).
const double kTimeLimitSeconds = 0.25;
// Memory of the whole state, and of any one block (a string, a table part, the stack). The block
// limit bounds the work a single instruction or library call can do (a copy, a comparison, a
// pass over a table), so that the time checks keep every evaluation short.
const std::size_t kMemoryBudget = 16u << 20;
const std::size_t kBlockLimit = 1u << 20;

const char* const kCannotInitialize = "Cannot initialize LUA!";

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The limits of one formula state, reached through the state's allocator data.
struct FormulaGuard {
  lua_State* state = nullptr;
  std::size_t used = 0;     // bytes the state holds
  bool evaluating = false;  // between BeginEvaluation and EndEvaluation
  long long steps = 0;      // instructions run (and work charged by library functions)
  int refusals = 0;         // allocations refused during this evaluation
  bool tripped = false;
  // The end of the evaluation's time, set at its first check (0 before it): reading the clock
  // at every start would cost more than most formulas.
  double deadline = 0.0;
};

// True when the evaluation has run out of time.
bool PastDeadline(FormulaGuard& guard) {
  const double now = Seconds();
  if (guard.deadline == 0.0) {
    guard.deadline = now + kTimeLimitSeconds;
    return false;
  }
  return now > guard.deadline;
}

FormulaGuard* GuardOf(lua_State* state) {
  void* data = nullptr;
  lua_getallocf(state, &data);
  return static_cast<FormulaGuard*>(data);
}

void GuardHook(lua_State* state, lua_Debug*);

// From here on every instruction of the evaluation fails, so that no pcall can go on running.
void Trip(FormulaGuard& guard) {
  guard.tripped = true;
  lua_sethook(guard.state, GuardHook, LUA_MASKCOUNT, 1);
}

void GuardHook(lua_State* state, lua_Debug*) {
  FormulaGuard& guard = *GuardOf(state);
  if (!guard.tripped) {
    guard.steps += kHookInterval;
    if (guard.steps >= kInstructionLimit || guard.refusals >= 2 || PastDeadline(guard)) Trip(guard);
  }
  if (guard.tripped) luaL_error(state, "formula limits reached");
}

int CallOriginal(lua_State* state);

// Every library function runs through this check: work done inside C counts no instruction, so
// the time is also checked at each call.
int CheckedCall(lua_State* state) {
  FormulaGuard& guard = *GuardOf(state);
  if (guard.evaluating && !guard.tripped && PastDeadline(guard)) Trip(guard);
  if (guard.tripped) return luaL_error(state, "formula limits reached");
  return CallOriginal(state);
}

// Library functions whose work grows with their arguments charge it as instructions.
void ChargeSteps(lua_State* state, double work) {
  FormulaGuard& guard = *GuardOf(state);
  if (!guard.evaluating) return;
  if (work >= static_cast<double>(kInstructionLimit - guard.steps)) {
    Trip(guard);
    luaL_error(state, "formula limits reached");
  }
  guard.steps += static_cast<long long>(work);
}

// The state's allocator: the budget holds for the whole life of the state. Lua retries a refused
// allocation once after a full collection; a second refusal within an evaluation ends it, so that
// a formula cannot loop over memory errors that each cost a full collection.
void* GuardedAlloc(void* data, void* block, std::size_t oldSize, std::size_t newSize) {
  FormulaGuard& guard = *static_cast<FormulaGuard*>(data);
  if (block == nullptr) oldSize = 0;  // oldSize then tells the kind of object
  if (newSize == 0) {
    std::free(block);
    guard.used -= oldSize;
    return nullptr;
  }
  if (newSize > oldSize && (newSize > kBlockLimit || newSize - oldSize > kMemoryBudget - guard.used)) {
    if (guard.evaluating && ++guard.refusals >= 2 && !guard.tripped) Trip(guard);
    return nullptr;
  }
  void* moved = std::realloc(block, newSize);
  if (moved == nullptr) {
    // Lua relies on shrinking never failing: the old block is large enough.
    if (newSize <= oldSize) return block;
    return nullptr;
  }
  guard.used = guard.used - oldSize + newSize;
  return moved;
}

void BeginEvaluation(lua_State* state) {
  FormulaGuard& guard = *GuardOf(state);
  guard.evaluating = true;
  guard.steps = 0;
  guard.refusals = 0;
  guard.tripped = false;
  guard.deadline = 0.0;
  lua_sethook(state, GuardHook, LUA_MASKCOUNT, kHookInterval);
}

void EndEvaluation(lua_State* state) {
  lua_sethook(state, nullptr, 0, 0);
  GuardOf(state)->evaluating = false;
}

// Runs body(state) as a protected call, so that a memory error while the host sets globals or
// keeps a compiled chunk is an error status instead of a panic. body must not own objects with
// destructors across Lua calls (errors unwind with longjmp).
template <class Body>
int Protected(lua_State* state, Body& body) {
  lua_pushcfunction(state, [](lua_State* s) -> int {
    Body& b = *static_cast<Body*>(lua_touserdata(s, 1));
    lua_remove(s, 1);
    b(s);
    return 0;
  });
  lua_pushlightuserdata(state, &body);
  const int status = lua_pcall(state, 1, 0, 0);
  if (status != LUA_OK) lua_pop(state, 1);
  return status;
}

// Calls the function in upvalue 1 with all arguments and returns all its results.
int CallOriginal(lua_State* state) {
  const int n = lua_gettop(state);
  luaL_checkstack(state, 1, nullptr);
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_insert(state, 1);
  lua_call(state, n, LUA_MULTRET);
  return lua_gettop(state);
}

// load and loadstring for text chunks given as strings only: calls the original load (upvalue
// 1) with mode "t". A reader function would let the parser work in C between short Lua calls.
int LoadTextOnly(lua_State* state) {
  const int n = lua_gettop(state);
  if (lua_type(state, 1) != LUA_TSTRING) return luaL_argerror(state, 1, "a text chunk expected");
  luaL_checkstack(state, 5, nullptr);
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_pushvalue(state, 1);
  if (n >= 2) {
    lua_pushvalue(state, 2);
  } else {
    lua_pushnil(state);
  }
  lua_pushliteral(state, "t");
  int args = 3;
  if (n >= 4) {
    lua_pushvalue(state, 4);
    ++args;
  }
  lua_call(state, args, LUA_MULTRET);
  return lua_gettop(state) - n;
}

// setmetatable without finalizers: a __gc method would run inside the collector, where no hook
// fires, and at the close of the state.
int SetMetatableWithoutFinalizer(lua_State* state) {
  if (lua_type(state, 2) == LUA_TTABLE) {
    lua_pushliteral(state, "__gc");
    lua_rawget(state, 2);
    const bool finalizer = !lua_isnil(state, -1);
    lua_pop(state, 1);
    if (finalizer) return luaL_error(state, "__gc metamethods are not available in formulas");
  }
  return CallOriginal(state);
}

// xpcall whose message handler runs after the failed call has unwound, as an ordinary protected
// call: Lua runs a handler inside the error with hooks off, where a loop would never end.
int XpcallAfterUnwinding(lua_State* state) {
  const int n = lua_gettop(state);
  luaL_argcheck(state, n >= 2, 2, "value expected");
  luaL_checkstack(state, n + 2, nullptr);
  lua_pushvalue(state, 1);
  for (int i = 3; i <= n; ++i) lua_pushvalue(state, i);
  if (lua_pcall(state, n - 2, LUA_MULTRET, 0) == LUA_OK) {
    lua_pushboolean(state, 1);
    lua_insert(state, n + 1);
    return lua_gettop(state) - n;
  }
  lua_pushvalue(state, 2);
  lua_insert(state, -2);
  lua_pcall(state, 1, 1, 0);  // the handler's result, or its own error
  lua_pushboolean(state, 0);
  lua_insert(state, -2);
  return 2;
}

// string.rep with its result size checked first: the library loops once per piece in C, also
// for empty pieces.
int BoundedRep(lua_State* state) {
  std::size_t length = 0;
  std::size_t separator = 0;
  luaL_checklstring(state, 1, &length);
  const double count = luaL_checknumber(state, 2);
  luaL_optlstring(state, 3, "", &separator);
  if (count >= 1.0) {
    if (length + separator == 0) {
      lua_pushliteral(state, "");
      return 1;
    }
    if (count * static_cast<double>(length) + (count - 1.0) * static_cast<double>(separator) >
        static_cast<double>(kBlockLimit))
      return luaL_error(state, "resulting string too large");
  }
  return CallOriginal(state);
}

// table.insert and table.remove move every element after the position in C: the moves are
// charged as instructions first (a __len metamethod can report any length).
int ChargedShift(lua_State* state, bool insert) {
  const int n = lua_gettop(state);
  if ((insert && n == 3) || (!insert && n >= 2)) {
    luaL_checktype(state, 1, LUA_TTABLE);
    const double length = static_cast<double>(luaL_len(state, 1));
    const double position = luaL_checknumber(state, 2);
    ChargeSteps(state, length + 1.0 - position);
  }
  return CallOriginal(state);
}
int ChargedInsert(lua_State* state) { return ChargedShift(state, true); }
int ChargedRemove(lua_State* state) { return ChargedShift(state, false); }

// table.sort compares in Lua (upvalue 2 is a less-than function when none is given), so that
// every comparison runs under the instruction limit.
int SortComparedInLua(lua_State* state) {
  luaL_checktype(state, 1, LUA_TTABLE);
  if (lua_isnoneornil(state, 2)) {
    lua_settop(state, 1);
    lua_pushvalue(state, lua_upvalueindex(2));
  }
  lua_settop(state, 2);
  return CallOriginal(state);
}

void OpenLibrary(lua_State* state, const char* name, lua_CFunction open) {
  luaL_requiref(state, name, open, 1);
  lua_pop(state, 1);
}

// Sets field = nil in the table at the top of the stack.
void DropField(lua_State* state, const char* field) {
  lua_pushnil(state);
  lua_setfield(state, -2, field);
}

// Replaces field of the table at the top of the stack by wrapper, with the original (and any
// further values pushed by extra) as upvalues.
void WrapField(lua_State* state, const char* field, lua_CFunction wrapper, int extraUpvalues = 0) {
  lua_getfield(state, -1 - extraUpvalues, field);
  lua_insert(state, -1 - extraUpvalues);
  lua_pushcclosure(state, wrapper, 1 + extraUpvalues);
  lua_setfield(state, -2, field);
}

void PushGlobals(lua_State* state) { lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS); }

// Puts CheckedCall in front of every function of the table at the top of the stack.
void WrapFunctions(lua_State* state) {
  lua_pushnil(state);
  while (lua_next(state, -2) != 0) {
    if (lua_type(state, -2) == LUA_TSTRING && lua_isfunction(state, -1)) {
      // Replacing the value of an existing key keeps the traversal valid.
      lua_pushcclosure(state, CheckedCall, 1);
      lua_pushvalue(state, -2);
      lua_insert(state, -2);
      lua_rawset(state, -4);
    } else {
      lua_pop(state, 1);
    }
  }
}

void SetUpLibraries(lua_State* state) {
  OpenLibrary(state, "_G", luaopen_base);
  OpenLibrary(state, LUA_MATHLIBNAME, luaopen_math);
  OpenLibrary(state, LUA_STRLIBNAME, luaopen_string);
  OpenLibrary(state, LUA_TABLIBNAME, luaopen_table);
  OpenLibrary(state, LUA_BITLIBNAME, luaopen_bit32);
  OpenLibrary(state, LUA_OSLIBNAME, luaopen_os);

  PushGlobals(state);
  DropField(state, "dofile");
  DropField(state, "loadfile");
  // A full collection per call, outside the instruction count.
  DropField(state, "collectgarbage");
  for (const char* name : {"load", "loadstring"}) {
    lua_getfield(state, -1, name);
    const bool present = lua_isfunction(state, -1);
    lua_pop(state, 1);
    if (present) WrapField(state, name, LoadTextOnly);
  }
  WrapField(state, "setmetatable", SetMetatableWithoutFinalizer);
  WrapField(state, "xpcall", XpcallAfterUnwinding);
  // os keeps its clock and calendar functions only.
  lua_getfield(state, -1, LUA_OSLIBNAME);
  lua_createtable(state, 0, 4);
  for (const char* name : {"time", "clock", "date", "difftime"}) {
    lua_getfield(state, -2, name);
    lua_setfield(state, -2, name);
  }
  lua_setfield(state, -3, LUA_OSLIBNAME);
  lua_pop(state, 1);
  // string without dump and without the pattern functions, whose backtracking runs in C where
  // no instruction is counted.
  lua_getfield(state, -1, LUA_STRLIBNAME);
  for (const char* name : {"dump", "find", "match", "gmatch", "gsub"}) DropField(state, name);
  WrapField(state, "rep", BoundedRep);
  lua_pop(state, 1);
  lua_getfield(state, -1, LUA_TABLIBNAME);
  WrapField(state, "insert", ChargedInsert);
  WrapField(state, "remove", ChargedRemove);
  luaL_loadstring(state, "return function(a, b) return a < b end");
  lua_call(state, 0, 1);
  WrapField(state, "sort", SortComparedInLua, 1);
  lua_pop(state, 2);
  // The os library is also registered as loaded; drop that reference to the full table.
  luaL_getsubtable(state, LUA_REGISTRYINDEX, "_LOADED");
  DropField(state, LUA_OSLIBNAME);
  lua_pop(state, 1);

  // Every function of these libraries checks the time when called (math and bit32 work in
  // constant time).
  PushGlobals(state);
  WrapFunctions(state);
  for (const char* library : {LUA_STRLIBNAME, LUA_TABLIBNAME, LUA_OSLIBNAME}) {
    lua_getfield(state, -1, library);
    WrapFunctions(state);
    lua_pop(state, 1);
  }
  lua_pop(state, 1);

  ExportMathToGlobals(state);
}

// Raw sets: a metatable that a prelude puts on the globals cannot make these raise an error.
void SetNumberGlobals(lua_State* state, const std::vector<std::string>& names, const std::vector<double>& values) {
  PushGlobals(state);
  for (std::size_t i = 0; i < names.size(); ++i) {
    lua_pushlstring(state, names[i].data(), names[i].size());
    lua_pushnumber(state, values[i]);
    lua_rawset(state, -3);
  }
  lua_pop(state, 1);
}

// As SetNumberGlobals, with the names taken from the array at the registry reference.
void SetNumberGlobalsByRef(lua_State* state, int namesRef, const std::vector<double>& values) {
  PushGlobals(state);
  lua_rawgeti(state, LUA_REGISTRYINDEX, namesRef);
  for (std::size_t i = 0; i < values.size(); ++i) {
    lua_rawgeti(state, -1, static_cast<int>(i + 1));
    lua_pushnumber(state, values[i]);
    lua_rawset(state, -4);
  }
  lua_pop(state, 2);
}

// Sets the globals (protected: interning a name may need memory the budget refuses).
int SetNumberGlobalsProtected(lua_State* state, const std::vector<std::string>& names,
                              const std::vector<double>& values) {
  auto body = [&](lua_State* s) { SetNumberGlobals(s, names, values); };
  return Protected(state, body);
}

// Runs the function above `top` with the arguments pushed after it under the limits and reads
// its last result: *isNumber tells whether it was a number (or a numeric string).
int CallAndRead(lua_State* state, int top, double* result, bool* isNumber, int arguments = 0) {
  BeginEvaluation(state);
  const int status = lua_pcall(state, arguments, LUA_MULTRET, 0);
  EndEvaluation(state);
  if (status != LUA_OK) {
    lua_settop(state, top);
    return -1;
  }
  int converted = 0;
  if (lua_gettop(state) > top) {
    const double value = lua_tonumberx(state, -1, &converted);
    *result = converted ? value : 0.0;
  }
  if (isNumber) *isNumber = converted != 0;
  lua_settop(state, top);
  return 0;
}

// What SetAndCall needs besides the chunk: the names' registry reference and the values.
struct RowInputs {
  int namesRef;
  const std::vector<double>* values;
};

// Called with a RowInputs pointer and the compiled chunk: sets the row's values as globals and
// runs the chunk, returning all its results. One protected call thus serves both, and a failure
// of either fails the evaluation.
int SetAndCall(lua_State* state) {
  const RowInputs& inputs = *static_cast<const RowInputs*>(lua_touserdata(state, 1));
  lua_remove(state, 1);
  SetNumberGlobalsByRef(state, inputs.namesRef, *inputs.values);
  lua_call(state, 0, LUA_MULTRET);
  return lua_gettop(state);
}

// The rows of one RunPreparedRows call and how far the protected walk over them got.
struct RowBatch {
  int namesRef;
  int handle;
  const double* values;  // rows x width
  std::size_t width;
  std::size_t rows;
  std::size_t next;  // the first row not yet done
  double* results;
  signed char* outcomes;
  bool noRoom;  // the stack could not hold the names: the rest goes row by row
};

// Called with a RowBatch pointer: for each row from batch.next on, sets the row's values as
// globals and runs the chunk. An error (of the chunk, its limits, or memory while setting the
// values) ends this call with batch.next at that row.
int RunRowBatch(lua_State* state) {
  RowBatch& batch = *static_cast<RowBatch*>(lua_touserdata(state, 1));
  lua_settop(state, 0);
  if (!lua_checkstack(state, static_cast<int>(batch.width) + 8)) {
    batch.noRoom = true;
    return 0;
  }
  PushGlobals(state);                                      // 1
  lua_rawgeti(state, LUA_REGISTRYINDEX, batch.namesRef);   // 2
  for (std::size_t i = 0; i < batch.width; ++i) lua_rawgeti(state, 2, static_cast<int>(i + 1));  // 3 ...
  const int top = lua_gettop(state);
  // The count hook stays set for the whole batch; each row starts its limits afresh. A row that
  // fails (its chunk, or setting its values) ends this call; the caller goes on after it.
  FormulaGuard& guard = *GuardOf(state);
  BeginEvaluation(state);
  for (; batch.next < batch.rows; ++batch.next) {
    guard.evaluating = true;
    guard.steps = 0;
    guard.refusals = 0;
    guard.tripped = false;
    guard.deadline = 0.0;
    const double* row = batch.values + batch.next * batch.width;
    for (std::size_t i = 0; i < batch.width; ++i) {
      lua_pushvalue(state, static_cast<int>(3 + i));
      lua_pushnumber(state, row[i]);
      lua_rawset(state, 1);
    }
    lua_rawgeti(state, LUA_REGISTRYINDEX, batch.handle);
    lua_call(state, 0, LUA_MULTRET);
    int converted = 0;
    double result = 0.0;
    if (lua_gettop(state) > top) {
      const double value = lua_tonumberx(state, -1, &converted);
      if (converted) result = value;
    }
    lua_settop(state, top);
    batch.results[batch.next] = result;
    batch.outcomes[batch.next] = converted ? 1 : 0;
  }
  EndEvaluation(state);
  return 0;
}

int CompileOnTop(lua_State* state, const std::string& chunkText) {
  return luaL_loadbufferx(state, chunkText.data(), chunkText.size(), "=formula", "t");
}

}  // namespace

lua_State* OpenFormulaState() {
  FormulaGuard* guard = new (std::nothrow) FormulaGuard;
  if (guard == nullptr) return nullptr;
  lua_State* state = lua_newstate(GuardedAlloc, guard);
  if (state == nullptr) {
    delete guard;
    return nullptr;
  }
  guard->state = state;
  auto body = [](lua_State* s) { SetUpLibraries(s); };
  if (Protected(state, body) != LUA_OK) {
    CloseFormulaState(state);
    return nullptr;
  }
  return state;
}

void CloseFormulaState(lua_State* state) {
  if (state == nullptr) return;
  // No finalizer can exist (setmetatable refuses them), so closing runs no formula code; the
  // allocator and its budget stay in force until the last block is freed.
  FormulaGuard* guard = GuardOf(state);
  lua_close(state);
  delete guard;
}

void ExportMathToGlobals(lua_State* state) {
  PushGlobals(state);
  lua_getfield(state, -1, LUA_MATHLIBNAME);
  if (lua_istable(state, -1)) {
    lua_pushnil(state);
    while (lua_next(state, -2) != 0) {
      // Keys are names; anything else is left where it is (tolstring would alter the key).
      if (lua_type(state, -2) == LUA_TSTRING) {
        lua_pushvalue(state, -2);
        lua_insert(state, -2);
        lua_rawset(state, -5);
      } else {
        lua_pop(state, 1);
      }
    }
  }
  lua_pop(state, 2);
}

std::string FormulaChunkText(const std::string& prelude, const std::string& expression) {
  return prelude + " return " + expression;
}

std::string FormulaFailureMessage(const std::string& resultName) {
  return "Cannot evaluate variable \"" + resultName + "\"";
}

std::string FormulaNotNumberMessage(const std::string& resultName) {
  return "Variable \"" + resultName + "\" gave no number, 0 stored";
}

namespace {

template <class Value>
double InputValueOf(const Value& value) {
  if (IsNumericType(value.type)) return value.number;
  if (value.type == kIntegerValue) return static_cast<double>(value.integer);
  return 0.0;
}

}  // namespace

double FormulaInputValue(const DataValue& value) { return InputValueOf(value); }

CFormulaState::CFormulaState() : state_(OpenFormulaState()), namesRef_(LUA_NOREF) {}

bool CFormulaState::PrepareNames(const std::vector<std::string>& names) {
  if (state_ == nullptr) return false;
  if (namesRef_ != LUA_NOREF && names == preparedNames_) return true;
  luaL_unref(state_, LUA_REGISTRYINDEX, namesRef_);
  namesRef_ = LUA_NOREF;
  preparedNames_.clear();
  int ref = LUA_NOREF;
  auto body = [&](lua_State* s) {
    lua_createtable(s, static_cast<int>(names.size()), 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
      lua_pushlstring(s, names[i].data(), names[i].size());
      lua_rawseti(s, -2, static_cast<int>(i + 1));
    }
    ref = luaL_ref(s, LUA_REGISTRYINDEX);
  };
  if (Protected(state_, body) != LUA_OK || ref == LUA_NOREF || ref == LUA_REFNIL) return false;
  namesRef_ = ref;
  preparedNames_ = names;
  return true;
}

CFormulaState::~CFormulaState() { CloseFormulaState(state_); }

int CFormulaState::Compile(const std::string& chunkText) {
  if (state_ == nullptr) return -1;
  int handle = -1;
  auto body = [&](lua_State* s) {
    if (CompileOnTop(s, chunkText) == LUA_OK) handle = luaL_ref(s, LUA_REGISTRYINDEX);
  };
  if (Protected(state_, body) != LUA_OK) return -1;
  return handle;
}

int CFormulaState::Run(int handle, const std::vector<std::string>& names, const std::vector<double>& values,
                       double* result, bool* isNumber) {
  *result = 0.0;
  if (isNumber) *isNumber = false;
  if (state_ == nullptr || names.size() != values.size()) return -1;
  if (!PrepareNames(names)) return -1;
  return RunPrepared(handle, values, result, isNumber);
}

int CFormulaState::RunPrepared(int handle, const std::vector<double>& values, double* result, bool* isNumber) {
  *result = 0.0;
  if (isNumber) *isNumber = false;
  if (state_ == nullptr || namesRef_ == LUA_NOREF || preparedNames_.size() != values.size()) return -1;
  // The variables are set even for a chunk that did not compile, as when compiling per row.
  if (handle < 0) {
    auto setValues = [&](lua_State* s) { SetNumberGlobalsByRef(s, namesRef_, values); };
    Protected(state_, setValues);
    return -1;
  }
  const int top = lua_gettop(state_);
  RowInputs inputs{namesRef_, &values};
  lua_pushcfunction(state_, SetAndCall);
  lua_pushlightuserdata(state_, &inputs);
  lua_rawgeti(state_, LUA_REGISTRYINDEX, handle);
  return CallAndRead(state_, top, result, isNumber, 2);
}

void CFormulaState::RunPreparedRows(int handle, const std::vector<double>& values, std::size_t rows,
                                    std::vector<double>* results, std::vector<signed char>* outcomes) {
  results->assign(rows, 0.0);
  outcomes->assign(rows, -1);
  const std::size_t width = preparedNames_.size();
  if (values.size() != rows * width) return;  // every row fails, as RunPrepared with a wrong count
  const bool ready = state_ != nullptr && namesRef_ != LUA_NOREF;
  RowBatch batch{namesRef_, handle, values.data(), width, rows, 0, results->data(), outcomes->data(), false};
  if (ready && handle >= 0) {
    while (batch.next < rows && !batch.noRoom) {
      const int top = lua_gettop(state_);
      lua_pushcfunction(state_, RunRowBatch);
      lua_pushlightuserdata(state_, &batch);
      const int status = lua_pcall(state_, 1, 0, 0);
      lua_settop(state_, top);
      // A row failed: as in RunPrepared it gets no result, and the walk goes on after it.
      if (status != LUA_OK) EndEvaluation(state_);
      if (status != LUA_OK && batch.next < rows) {
        (*results)[batch.next] = 0.0;
        (*outcomes)[batch.next] = -1;
        ++batch.next;
      }
    }
  }
  if (batch.next < rows) {
    // The rows one by one: the same outcomes, including the values set for a chunk that did
    // not compile.
    std::vector<double> row(width);
    for (std::size_t r = batch.next; r < rows; ++r) {
      row.assign(values.begin() + static_cast<std::ptrdiff_t>(r * width),
                 values.begin() + static_cast<std::ptrdiff_t>((r + 1) * width));
      bool isNumber = false;
      if (RunPrepared(handle, row, &(*results)[r], &isNumber) == 0) (*outcomes)[r] = isNumber ? 1 : 0;
    }
  }
}

int EvaluateFormula(const std::string& chunkText, const std::vector<std::string>& names,
                    const std::vector<double>& values, double* result, lua_State* state) {
  *result = 0.0;
  // Lists of unequal length are a caller's fault; failing keeps it from passing as success.
  if (state == nullptr || names.size() != values.size()) return -1;
  if (SetNumberGlobalsProtected(state, names, values) != LUA_OK) return -1;
  const int top = lua_gettop(state);
  if (CompileOnTop(state, chunkText) != LUA_OK) {
    lua_settop(state, top);
    return -1;
  }
  return CallAndRead(state, top, result, nullptr);
}

void CollectFormulaInputs(const DataRow& row, const std::vector<std::string>& names, std::vector<double>* values) {
  CollectFormulaInputs(row, NameColumns(names), values);
}

namespace {

// Rows a formula state evaluates in one call: enough to spread the call's cost, few enough that
// their inputs stay in the cache.
constexpr std::size_t kFormulaBatch = 256;

// The row's inputs into values[0 .. columns.size()), which hold 0.0.
void PutFormulaInputs(const DataRow& row, const NameColumns& columns, double* values) {
  const RowEntry* entries = row.entries();
  for (std::size_t k = 0; k < row.size(); ++k) {
    const int column = columns.Of(EntryName(entries[k]));
    if (column >= 0) values[column] = InputValueOf(entries[k]);
  }
}

}  // namespace

void CollectFormulaInputs(const DataRow& row, const NameColumns& columns, std::vector<double>* values) {
  values->assign(columns.size(), 0.0);
  PutFormulaInputs(row, columns, values->data());
}

int ComputeFormulas(CDataMapStorage& store, MessageCountMap& messages) {
  messages.clear();
  if (store.formulaNames.empty()) return 0;
  CFormulaState formulas;
  if (!formulas.Ok()) {
    messages[kCannotInitialize] = 0;
    return -1;
  }
  const std::vector<std::string> resultNames = store.formulaNames;
  std::vector<int> handles;
  for (const std::string& expression : store.formulaExpressions)
    handles.push_back(formulas.Compile(FormulaChunkText(store.formulaPrelude, expression)));

  const bool completeRowsOnly = store.outputMode == "true";
  const NameId mainId = store.mainVariable.empty() ? 0 : InternName(store.mainVariable);
  std::vector<std::string> names;
  std::vector<double> values;  // the inputs of a batch of rows, row by row
  std::vector<RowMap::iterator> batchRows;
  std::vector<double> batchResults;
  std::vector<signed char> outcomes;
  // Each result goes back into the row it was computed from, also where rows share a time. A
  // batch's results are stored once it is evaluated: no row of the pass reads another row, and
  // the column count that "output true" compares with is taken before the pass, so the rows see
  // what they would if every result were stored after the pass.
  std::vector<std::pair<RowMap::iterator, double>> results;
  results.reserve(kFormulaBatch);
  for (std::size_t k = 0; k < resultNames.size() && k < handles.size(); ++k) {
    // Rebuilt per formula, so that later formulas see the results of earlier ones.
    names.clear();
    for (const auto& entry : store.valueCounts) names.push_back(entry.first);
    const NameColumns columns(names);
    const bool prepared = formulas.PrepareNames(names);
    const std::size_t width = columns.size();
    const std::size_t columnCount = store.valueTypes.size();
    // The eligible rows in batches, each evaluated by one call of the formula state.
    auto flush = [&]() {
      if (batchRows.empty()) return;
      if (prepared) {
        formulas.RunPreparedRows(handles[k], values, batchRows.size(), &batchResults, &outcomes);
      } else {
        outcomes.assign(batchRows.size(), -1);
      }
      for (std::size_t r = 0; r < batchRows.size(); ++r) {
        if (outcomes[r] >= 0) {
          results.emplace_back(batchRows[r], batchResults[r]);
          if (outcomes[r] == 0) CountMessage(messages, FormulaNotNumberMessage(resultNames[k]));
        } else {
          CountMessage(messages, FormulaFailureMessage(resultNames[k]));
        }
      }
      batchRows.clear();
      values.clear();
      store.AddNumbersToRows(resultNames[k], results);
      results.clear();
    };
    for (auto row = store.rows.begin(); row != store.rows.end(); ++row) {
      if (completeRowsOnly && row->second.size() != columnCount) continue;
      if (!store.mainVariable.empty()) {
        const RowEntry* main = row->second.FindEntry(mainId);
        if (main == nullptr || EntryInterpolated(*main) != 0) continue;
      }
      // Room for every formula's result at once: one allocation per row instead of one per
      // growth step as the results arrive.
      if (k == 0) row->second.reserve(row->second.size() + resultNames.size());
      values.resize(values.size() + width, 0.0);
      PutFormulaInputs(row->second, columns, values.data() + values.size() - width);
      batchRows.push_back(row);
      if (batchRows.size() == kFormulaBatch) flush();
    }
    flush();
  }
  return 0;
}
