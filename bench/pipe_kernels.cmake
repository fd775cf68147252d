# One pipe kernel evaluation, with the segment frame kept and rebuilt each time.
if(TARGET magcore)
  suite_add_benchmark(pipe_kernels_bench pipe_kernels_bench.cpp magcore)
endif()
