# PipeWire's ALSA plugin, for the tests and benchmarks that play through
# PipeWire: scripts/install-deps.sh unpacks its package under
# PIPEWIRE_ALSA_ROOT rather than installing it, since installed it takes over
# ALSA's default device, on which the other tests rely.
PIPEWIRE_ALSA_ROOT=/opt/tonmira-test/pipewire-alsa

# pipewire_alsa_dir: the unpacked folder of the plugins, under whichever
# multiarch name the package gave it; the root when none is unpacked.
pipewire_alsa_dir() {
  local plugin
  plugin=$(find "$PIPEWIRE_ALSA_ROOT" -name libasound_module_pcm_pipewire.so -print -quit 2>/dev/null || true)
  if [ -n "$plugin" ]; then dirname "$plugin"; else echo "$PIPEWIRE_ALSA_ROOT"; fi
}
