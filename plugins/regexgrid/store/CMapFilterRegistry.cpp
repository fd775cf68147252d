#include "CMapFilterRegistry.h"

#include "NumberText.h"
#include "RegisteredFunction.h"
#include "TextTokens.h"

namespace {

// Task-file header lines and their blocks are read up to this many characters.
constexpr std::size_t kMapFilterLineLimit = 2045;

}  // namespace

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
  if (!tokens.empty() && FindRegisteredFunction(filters, tokens[0])) calls.push_back(std::move(tokens));
}

int CMapFilterRegistry::AddMapFilterLine(const std::string& text) {
  AddCall(SplitMapFilterLine(text));
  return 0;
}

int CMapFilterRegistry::ReadMapFiltersBlock(FILE* file) {
  std::string line;
  while (ReadLinePiece(file, line, kMapFilterLineLimit, nullptr)) {
    std::vector<std::string> tokens = SplitMapFilterLine(line);
    if (tokens.empty()) continue;
    if (tokens[0] == "endmapfilters") return 0;
    if (tokens[0][0] == '#') continue;
    AddCall(std::move(tokens));
  }
  return -1;
}

int CMapFilterRegistry::ApplyMapFilters(CDataMapStorage& store) const {
  for (const std::vector<std::string>& call : calls) {
    MapFilter filter = FindRegisteredFunction(filters, call[0]);
    if (filter) filter(store, std::vector<std::string>(call.begin() + 1, call.end()));
  }
  return 0;
}
