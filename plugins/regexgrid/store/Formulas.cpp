#include "Formulas.h"

#include <lua.hpp>

#include <utility>

namespace {

// Instructions one evaluation (prelude and expression) may run before it fails. Real formulas
// need a few hundred; the limit only stops runaway loops from hanging the host program.
const int kInstructionLimit = 1000000;

const char* const kCannotInitialize = "Cannot initialize LUA!";

// Count hook: the evaluation has used up its instructions. From here on the hook fires at every
// instruction, so that a formula catching the error with pcall cannot go on looping.
void StopRunaway(lua_State* state, lua_Debug*) {
  lua_sethook(state, StopRunaway, LUA_MASKCOUNT, 1);
  luaL_error(state, "instruction limit reached");
}

// load and loadstring for text chunks only: calls the original load (upvalue 1) with mode "t".
int LoadTextOnly(lua_State* state) {
  const int n = lua_gettop(state);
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

void OpenLibrary(lua_State* state, const char* name, lua_CFunction open) {
  luaL_requiref(state, name, open, 1);
  lua_pop(state, 1);
}

// Sets field = nil in the table at the top of the stack.
void DropField(lua_State* state, const char* field) {
  lua_pushnil(state);
  lua_setfield(state, -2, field);
}

void PushGlobals(lua_State* state) { lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS); }

// Raw sets: a metatable that a prelude puts on the globals cannot make these raise an error
// outside a protected call.
void SetNumberGlobals(lua_State* state, const std::vector<std::string>& names, const std::vector<double>& values) {
  PushGlobals(state);
  for (std::size_t i = 0; i < names.size(); ++i) {
    lua_pushlstring(state, names[i].data(), names[i].size());
    lua_pushnumber(state, values[i]);
    lua_rawset(state, -3);
  }
  lua_pop(state, 1);
}

// Runs the function at the top of the stack (above `top`) and reads its last result.
int CallAndRead(lua_State* state, int top, double* result) {
  lua_sethook(state, StopRunaway, LUA_MASKCOUNT, kInstructionLimit);
  const int status = lua_pcall(state, 0, LUA_MULTRET, 0);
  lua_sethook(state, nullptr, 0, 0);
  if (status != LUA_OK) {
    lua_settop(state, top);
    return -1;
  }
  if (lua_gettop(state) > top) {
    int isNumber = 0;
    const double value = lua_tonumberx(state, -1, &isNumber);
    *result = isNumber ? value : 0.0;
  }
  lua_settop(state, top);
  return 0;
}

int CompileOnTop(lua_State* state, const std::string& chunkText) {
  return luaL_loadbufferx(state, chunkText.data(), chunkText.size(), "=formula", "t");
}

}  // namespace

lua_State* OpenFormulaState() {
  lua_State* state = luaL_newstate();
  if (state == nullptr) return nullptr;
  OpenLibrary(state, "_G", luaopen_base);
  OpenLibrary(state, LUA_MATHLIBNAME, luaopen_math);
  OpenLibrary(state, LUA_STRLIBNAME, luaopen_string);
  OpenLibrary(state, LUA_TABLIBNAME, luaopen_table);
  OpenLibrary(state, LUA_BITLIBNAME, luaopen_bit32);
  OpenLibrary(state, LUA_OSLIBNAME, luaopen_os);

  PushGlobals(state);
  DropField(state, "dofile");
  DropField(state, "loadfile");
  for (const char* name : {"load", "loadstring"}) {
    lua_getfield(state, -1, name);
    if (lua_isfunction(state, -1)) {
      lua_pushcclosure(state, LoadTextOnly, 1);
      lua_setfield(state, -2, name);
    } else {
      lua_pop(state, 1);
    }
  }
  // os keeps its clock and calendar functions only.
  lua_getfield(state, -1, LUA_OSLIBNAME);
  lua_createtable(state, 0, 4);
  for (const char* name : {"time", "clock", "date", "difftime"}) {
    lua_getfield(state, -2, name);
    lua_setfield(state, -2, name);
  }
  lua_setfield(state, -3, LUA_OSLIBNAME);
  lua_pop(state, 1);
  lua_getfield(state, -1, LUA_STRLIBNAME);
  DropField(state, "dump");
  lua_pop(state, 2);
  // The os library is also registered as loaded; drop that reference to the full table.
  luaL_getsubtable(state, LUA_REGISTRYINDEX, "_LOADED");
  DropField(state, LUA_OSLIBNAME);
  lua_pop(state, 1);

  ExportMathToGlobals(state);
  return state;
}

void CloseFormulaState(lua_State* state) {
  if (state != nullptr) lua_close(state);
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

double FormulaInputValue(const DataValue& value) {
  if (IsNumericType(value.type)) return value.number;
  if (value.type == kIntegerValue) return static_cast<double>(value.integer);
  return 0.0;
}

CFormulaState::CFormulaState() : state_(OpenFormulaState()) {}

CFormulaState::~CFormulaState() { CloseFormulaState(state_); }

int CFormulaState::Compile(const std::string& chunkText) {
  if (state_ == nullptr) return -1;
  if (CompileOnTop(state_, chunkText) != LUA_OK) {
    lua_pop(state_, 1);
    return -1;
  }
  return luaL_ref(state_, LUA_REGISTRYINDEX);
}

int CFormulaState::Run(int handle, const std::vector<std::string>& names, const std::vector<double>& values,
                       double* result) {
  *result = 0.0;
  if (state_ == nullptr || names.size() != values.size()) return -1;
  // The variables are set even for a chunk that did not compile, as when compiling per row.
  SetNumberGlobals(state_, names, values);
  if (handle < 0) return -1;
  const int top = lua_gettop(state_);
  lua_rawgeti(state_, LUA_REGISTRYINDEX, handle);
  return CallAndRead(state_, top, result);
}

int EvaluateFormula(const std::string& chunkText, const std::vector<std::string>& names,
                    const std::vector<double>& values, double* result, lua_State* state) {
  *result = 0.0;
  // Lists of unequal length are a caller's fault; failing keeps it from passing as success.
  if (state == nullptr || names.size() != values.size()) return -1;
  SetNumberGlobals(state, names, values);
  const int top = lua_gettop(state);
  if (CompileOnTop(state, chunkText) != LUA_OK) {
    lua_settop(state, top);
    return -1;
  }
  return CallAndRead(state, top, result);
}

void CollectFormulaInputs(const DataRow& row, const std::vector<std::string>& names, std::vector<double>* values) {
  values->assign(names.size(), 0.0);
  // Both are in ascending byte order: one merge walk instead of a lookup per name.
  auto it = row.begin();
  for (std::size_t i = 0; i < names.size() && it != row.end(); ++i) {
    while (it != row.end() && it->first < names[i]) ++it;
    if (it != row.end() && it->first == names[i]) (*values)[i] = FormulaInputValue(it->second);
  }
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
  std::vector<std::string> names;
  std::vector<double> values;
  std::vector<std::pair<double, double>> results;
  for (std::size_t k = 0; k < resultNames.size() && k < handles.size(); ++k) {
    results.clear();
    // Rebuilt per formula, so that later formulas see the results of earlier ones.
    names.clear();
    for (const auto& entry : store.valueCounts) names.push_back(entry.first);
    for (const auto& row : store.rows) {
      if (completeRowsOnly && row.second.size() != store.valueTypes.size()) continue;
      if (!store.mainVariable.empty()) {
        auto main = row.second.find(store.mainVariable);
        if (main == row.second.end() || main->second.interpolated != 0) continue;
      }
      CollectFormulaInputs(row.second, names, &values);
      double result = 0.0;
      if (formulas.Run(handles[k], names, values, &result) == 0) {
        results.emplace_back(row.first, result);
      } else {
        CountMessage(messages, FormulaFailureMessage(resultNames[k]));
      }
    }
    for (const auto& r : results) AddNumberValue(kNumberValue, &store, resultNames[k], r.first, r.second);
  }
  return 0;
}
