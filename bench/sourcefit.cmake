# One whole dipole fit of the single-sensor inversion program, by survey size and Jacobian option.
if(TARGET sourcefit_core)
  suite_add_benchmark(sourcefit_fit_bench SourceFitBench.cpp sourcefit_core)
endif()
