/*
 * Turns map filter lines into stored calls and runs them. A line is split into tokens and kept as
 * a call only when its first token names one of the three registered filters. Each kept call later
 * runs its filter on the whole store, with the remaining tokens as arguments.
 */
#include "CMapFilterRegistry.h"

#include "RegisteredFunction.h"
#include "TextTokens.h"

std::vector<std::string> SplitMapFilterLine(const std::string& line) {
  std::vector<std::string> tokens;
  Tokenize(line, "\t, ", tokens);
  // A header line keeps its line end, which would otherwise leave an empty last argument.
  std::vector<std::string> kept;
  for (std::string& token : tokens)
    if (!token.empty()) kept.push_back(std::move(token));
  return kept;
}

CMapFilterRegistry::CMapFilterRegistry()
    : filters{{"AlignPPS", AlignPPS}, {"RemoveDataVars", RemoveDataVars}, {"ReplaceTimes", ReplaceTimes}} {}

CMapFilterRegistry::~CMapFilterRegistry() = default;

void CMapFilterRegistry::AddCall(std::vector<std::string> tokens) {
  // A call with an unregistered name is dropped here, so every stored call has a first token
  // naming a filter.
  if (!tokens.empty() && FindRegisteredFunction(filters, tokens[0])) calls.push_back(std::move(tokens));
}

int CMapFilterRegistry::AddMapFilterLine(const std::string& text) {
  AddCall(SplitMapFilterLine(text));
  return 0;
}

int CMapFilterRegistry::ApplyMapFilters(CDataMapStorage& store) const {
  for (const std::vector<std::string>& call : calls) {
    MapFilter filter = FindRegisteredFunction(filters, call[0]);
    // The name was already checked when the call was stored; the lookup is repeated to fetch the
    // function.
    if (filter) filter(store, std::vector<std::string>(call.begin() + 1, call.end()));
  }
  return 0;
}
