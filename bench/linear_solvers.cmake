# The linear step's damped SVD solver and the L1 line fitter at survey sizes.
if(TARGET magcore)
  suite_add_benchmark(linear_solvers_bench linear_solvers_bench.cpp magcore)
endif()
