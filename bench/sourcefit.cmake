# One whole dipole fit of the single-sensor inversion program, by survey size and Jacobian option.
if(TARGET sourcefit_core)
  suite_add_benchmark(sourcefit_fit_bench SourceFitBench.cpp sourcefit_core)
endif()

# The synthetic grid: model evaluation and DSAA text at 10^6 nodes.
if(TARGET sourcefit_core)
  suite_add_benchmark(sourcefit_grid_bench SyntheticGridBench.cpp sourcefit_core)
endif()

# One whole pipeline fit (-Pipe) at 10^3 and 10^4 points.
if(TARGET sourcefit_core)
  suite_add_benchmark(sourcefit_pipe_fit_bench PipeFitBench.cpp sourcefit_core)
endif()
