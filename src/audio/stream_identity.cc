#include "audio/stream_identity.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/stream_identity_internal.h"

namespace tonmira::audio {
namespace {

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The keys of a property list as libpulse reads PULSE_PROP: key=value pairs
// apart by white space, a value bare or quoted in ' or " with \ escaping.
std::vector<std::string_view> proplist_keys(std::string_view text) {
  std::vector<std::string_view> keys;
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t equals = text.find('=', i);
    if (i >= text.size() || equals == std::string_view::npos) return keys;
    keys.push_back(text.substr(i, equals - i));
    i = equals + 1;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      const char quote = text[i++];
      while (i < text.size() && text[i] != quote) i += text[i] == '\\' ? 2 : 1;
      ++i;
    } else {
      while (i < text.size() && !is_space(text[i])) ++i;
    }
  }
}

// libpulse, under PulseAudio's plugin. The plugin names its client "ALSA
// plug-in [program]" itself, and only PULSE_PROP_OVERRIDE* replaces a
// property that the client set; the server copies the client's properties
// into each stream's. The user's PULSE_PROP and PULSE_PROP_<key> would lose
// to ours, so a key given in any of the four variables is left alone.
bool user_gives_pulse_key(const EnvLookup& lookup, const std::string& key) {
  for (const char* prefix : {"PULSE_PROP_", "PULSE_PROP_OVERRIDE_"}) {
    if (lookup((prefix + key).c_str()) != nullptr) return true;
  }
  for (const char* list : {"PULSE_PROP", "PULSE_PROP_OVERRIDE"}) {
    const char* text = lookup(list);
    if (text == nullptr) continue;
    for (std::string_view given : proplist_keys(text)) {
      if (given == key) return true;
    }
  }
  return false;
}

std::string json_string(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

// PipeWire's plugin applies PIPEWIRE_ALSA over its own configuration (the
// PCM's role field, the client configuration's alsa.properties and
// alsa.rules), so ours win over those files too. Of a key given twice the
// later value counts: ours go first and whatever the user's variable gives
// follows them. The user's PIPEWIRE_PROPS wins on the stream's node too.
std::string pipewire_alsa(const StreamIdentity& identity, const char* user) {
  std::string text = "{ application.name = " + json_string(identity.name) +
                     " application.icon-name = " + json_string(identity.icon) +
                     " media.name = " + json_string(identity.media) +
                     " media.role = " + json_string(identity.role) + " ";
  std::string_view theirs = user != nullptr ? user : "";
  while (!theirs.empty() && is_space(theirs.front())) theirs.remove_prefix(1);
  if (!theirs.empty() && theirs.front() == '{') {
    theirs.remove_prefix(1);
    return text.append(theirs);
  }
  return text.append(theirs).append(theirs.empty() ? "}" : " }");
}

}  // namespace

std::vector<EnvVariable> identity_environment(const StreamIdentity& identity,
                                              const EnvLookup& lookup) {
  std::vector<EnvVariable> variables;
  // Not the media name: PulseAudio's plugin gives its stream one of its own
  // ("ALSA Playback"), and a stream's own property beats every client
  // property, overrides too.
  const std::pair<const char*, std::string_view> pulse[] = {
      {"application.name", identity.name},
      {"application.icon_name", identity.icon},
      {"media.role", identity.role}};
  for (const auto& [key, value] : pulse) {
    if (!user_gives_pulse_key(lookup, key)) {
      variables.push_back({std::string("PULSE_PROP_OVERRIDE_") + key, std::string(value)});
    }
  }
  variables.push_back({"PIPEWIRE_ALSA", pipewire_alsa(identity, lookup("PIPEWIRE_ALSA"))});
  return variables;
}

void name_stream(const StreamIdentity& identity) {
  for (const EnvVariable& v : identity_environment(identity, &std::getenv)) {
    setenv(v.name.c_str(), v.value.c_str(), 1);
  }
}

}  // namespace tonmira::audio
