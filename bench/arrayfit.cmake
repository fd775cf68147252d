# One whole fit of the multichannel inversion program, 10 channels, by records per channel.
if(TARGET arrayfit_core)
  suite_add_benchmark(arrayfit_fit_bench ArrayFitBench.cpp arrayfit_core)
  target_sources(arrayfit_fit_bench PRIVATE "${CMAKE_SOURCE_DIR}/arrayfit/tests/ArraySurvey_helpers.cpp")
  target_include_directories(arrayfit_fit_bench PRIVATE "${CMAKE_SOURCE_DIR}/arrayfit/tests")
endif()
