# The one place that knows where a build folder keeps the programs that
# tests, benches and scripts run. Sourced; needs bash.
# build_dirs BUILD: exports TONMIRA (unless set), FAKEDEV_PLUGIN, TOOLS_DIR,
# E2E_TOOLS_DIR and BENCH_DIR for the build folder BUILD, made absolute. The
# stream's timing in frames comes from tests/tools/stream_timing.
build_dirs() {
  BUILD=$(cd "$1" && pwd)
  export TONMIRA=${TONMIRA:-$BUILD/tonmira}
  export FAKEDEV_PLUGIN=$BUILD/tests/fakedev/libasound_module_pcm_fakedev.so
  export TOOLS_DIR=$BUILD/tests/tools
  export E2E_TOOLS_DIR=$BUILD/tests/e2e
  export BENCH_DIR=$BUILD/bench
}
