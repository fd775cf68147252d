// Parsing a receiver log of about 100 MB (a real log repeated) with an RMC description, against
// the same pattern run by a bare loop of line reads and matches: the limit the parser can reach.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include "CParsedFile.h"

namespace {

const char* const kPattern =
    "(?<stringforchecksum>\\$(?:GP|GN)RMC,(?<hh>\\d\\d)(?<mm>\\d\\d)(?<sec>\\d\\d(?:\\.\\d+)?),A,"
    "(?<lat>\\d+\\.\\d+),(?<ns>[NS]),(?<lon>\\d+\\.\\d+),(?<ew>[EW]),[^,]*,[^,]*,"
    "(?<day>\\d\\d)(?<month>\\d\\d)(?<year>\\d\\d)[^*]*)\\*(?<checksum>[0-9A-F]{2})";

struct BigLog {
  std::string path;
  std::size_t bytes = 0;
  std::size_t lines = 0;
};

const BigLog& Log() {
  static BigLog log = [] {
    std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/bench/data/quectel-l76k-nmea.log",
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string one = s.str();
    BigLog made;
    made.path = "/tmp/regexgrid_parse_bench.log";
    FILE* out = std::fopen(made.path.c_str(), "wb");
    std::size_t linesPerCopy = 0;
    for (char c : one) linesPerCopy += c == '\n';
    while (out && !one.empty() && made.bytes < 100u * 1000 * 1000) {
      std::fwrite(one.data(), 1, one.size(), out);
      made.bytes += one.size();
      made.lines += linesPerCopy;
    }
    if (out) std::fclose(out);
    return made;
  }();
  return log;
}

int CountRecord(CStorageBase*, std::string, double, DataValue) {
  return 0;
}

void BM_ParseDataFile(benchmark::State& state) {
  const BigLog& log = Log();
  std::string block = std::string("regexp\n") + kPattern +
                      "\nregexpend\nvar lat none\nvar lon none\nnegate ns lat S\nnegate ew lon W\nend\n";
  FILE* task = std::tmpfile();
  std::fputs(block.c_str(), task);
  std::rewind(task);
  std::vector<std::string> errors;
  CParsedFile description(task, errors);
  std::fclose(task);
  for (auto _ : state) {
    std::string error;
    int rc = description.ParseDataFile(error, CountRecord, nullptr, log.path, VariableFunctionMap());
    benchmark::DoNotOptimize(rc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * log.bytes));
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations() * log.lines),
                                                 benchmark::Counter::kIsRate);
}

void BM_BareRegexLoop(benchmark::State& state) {
  const BigLog& log = Log();
  int code = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                                 PCRE2_DOTALL | PCRE2_EXTENDED | PCRE2_DUPNAMES, &code, &offset, nullptr);
  pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
  pcre2_match_data* data = pcre2_match_data_create(300, nullptr);
  char line[2046];
  for (auto _ : state) {
    FILE* f = std::fopen(log.path.c_str(), "rb");
    long matches = 0;
    while (std::fgets(line, sizeof line, f)) {
      std::size_t n = std::strlen(line);
      while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
      if (pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(line), n, 0, 0, data, nullptr) >= 0) ++matches;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(matches);
  }
  pcre2_match_data_free(data);
  pcre2_code_free(re);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * log.bytes));
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations() * log.lines),
                                                 benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ParseDataFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareRegexLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
