# The one place that knows where a build folder keeps the programs that
# tests, benches and scripts run. Sourced; needs bash.
# build_dirs BUILD: exports TONMIRA (unless set), FAKEDEV_PLUGIN, TOOLS_DIR,
# E2E_TOOLS_DIR and BENCH_DIR for the build folder BUILD, made absolute, and
# the build's buffer and lead settings, unless set. No script reads those:
# the stream's timing in frames comes from tests/tools/stream_timing.
build_dirs() {
  BUILD=$(cd "$1" && pwd)
  export TONMIRA=${TONMIRA:-$BUILD/tonmira}
  export FAKEDEV_PLUGIN=$BUILD/tests/fakedev/libasound_module_pcm_fakedev.so
  export TOOLS_DIR=$BUILD/tests/tools
  export E2E_TOOLS_DIR=$BUILD/tests/e2e
  export BENCH_DIR=$BUILD/bench
  export TONMIRA_BUFFER_MS=${TONMIRA_BUFFER_MS:-$(build_setting TONMIRA_BUFFER_MS)}
  export TONMIRA_LEAD_MS=${TONMIRA_LEAD_MS:-$(build_setting TONMIRA_LEAD_MS)}
}

# build_setting NAME: the value of the cache variable NAME in the build
# folder BUILD. CTest gives its tests these settings; scripts run outside it
# read them here.
build_setting() {
  local value
  value=$(sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt" 2>/dev/null)
  [ -n "$value" ] || { echo "$BUILD/CMakeCache.txt has no $1" >&2; return 1; }
  echo "$value"
}
