# Data-file parsing of the conversion plug-in against a bare regex loop over the same lines.
if(TARGET regexgrid_core)
  pkg_check_modules(BENCH_PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
  suite_add_benchmark(regexgrid_parse_bench regexgrid_parse_bench.cpp regexgrid_core PkgConfig::BENCH_PCRE2)
endif()

# Formulas: time per row of plain, long and hostile formulas under the formula state's limits.
if(TARGET regexgrid_core)
  suite_add_benchmark(regexgrid_formulas_bench regexgrid_formulas_bench.cpp regexgrid_core)
endif()

# The record store: records that share one time, for growing counts.
if(TARGET regexgrid_core)
  suite_add_benchmark(regexgrid_store_bench regexgrid_store_bench.cpp regexgrid_core)
endif()
