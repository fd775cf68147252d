# The smoothing spline and the median of the common folder.
if(TARGET common)
  suite_add_benchmark(smoothing_bench SmoothingBench.cpp common)
endif()
