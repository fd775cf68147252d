# Layback and map projection of the conversion plug-in, points per second.
if(TARGET regexgrid_core)
  suite_add_benchmark(towing_bench TowingBench.cpp regexgrid_core)
endif()
