# The one place that knows where a build folder keeps the programs that
# tests, benches and scripts run. Sourced; needs bash.
# build_dirs BUILD: exports TONMIRA (unless set), FAKEDEV_PLUGIN, TOOLS_DIR,
# E2E_TOOLS_DIR and BENCH_DIR for the build folder BUILD, made absolute, and
# the build's settings that the harness reads (tests/support/harness.sh),
# unless set.
build_dirs() {
  BUILD=$(cd "$1" && pwd)
  export TONMIRA=${TONMIRA:-$BUILD/tonmira}
  export FAKEDEV_PLUGIN=$BUILD/tests/fakedev/libasound_module_pcm_fakedev.so
  export TOOLS_DIR=$BUILD/tests/tools
  export E2E_TOOLS_DIR=$BUILD/tests/e2e
  export BENCH_DIR=$BUILD/bench
  local cached
  cached=$(sed -n 's/^TONMIRA_BUFFER_MS:[A-Z]*=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
  export TONMIRA_BUFFER_MS=${TONMIRA_BUFFER_MS:-$cached}
  export TONMIRA_LEAD_MS=${TONMIRA_LEAD_MS:-20}  # until the lead is a build setting
}
