// The environment that names the stream to the sound servers: ours where the
// user's environment is silent, the user's value wherever it speaks.
#include "audio/stream_identity_internal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tonmira::audio {
namespace {

const StreamIdentity IDENTITY{
    .name = "Tonmira", .icon = "org.tonmira.Tonmira", .media = "Pure tone", .role = "test"};

std::map<std::string, std::string> assigned(const std::map<std::string, std::string>& user) {
  const auto lookup = [&user](const char* name) -> const char* {
    const auto found = user.find(name);
    return found == user.end() ? nullptr : found->second.c_str();
  };
  std::map<std::string, std::string> result;
  for (const EnvVariable& v : identity_environment(IDENTITY, lookup)) {
    EXPECT_TRUE(result.emplace(v.name, v.value).second) << v.name << " set twice";
  }
  return result;
}

// libpulse takes a key from four variables; the user's value in any of them
// keeps ours out, and a key is told from a value that merely names it.
TEST(StreamIdentity, PulseKeysTheUserGivesAreLeftToTheUser) {
  const std::string name = "PULSE_PROP_OVERRIDE_application.name";
  const std::string icon = "PULSE_PROP_OVERRIDE_application.icon_name";
  const std::string role = "PULSE_PROP_OVERRIDE_media.role";
  const struct {
    const char* what;
    std::map<std::string, std::string> user;
    std::vector<std::string> ours;
  } cases[] = {
      {"nothing given", {}, {name, icon, role}},
      {"a list", {{"PULSE_PROP", "media.role=music"}}, {name, icon}},
      {"quoted values",
       {{"PULSE_PROP",
         " media.role=\"a \\\" application.name=b\"\tapplication.icon_name='my icon' "}},
       {name}},
      {"a key only inside a value",
       {{"PULSE_PROP", "media.name='media.role=x' x.role=y"}},
       {name, icon, role}},
      {"the override list", {{"PULSE_PROP_OVERRIDE", "application.name=Mine"}}, {icon, role}},
      {"one key", {{"PULSE_PROP_media.role", "music"}}, {name, icon}},
      {"one key overridden", {{"PULSE_PROP_OVERRIDE_application.icon_name", "mine"}}, {name, role}},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> expected;
    for (const std::string& key : c.ours) {
      expected[key] = key == name ? "Tonmira" : key == icon ? "org.tonmira.Tonmira" : "test";
    }
    std::map<std::string, std::string> pulse = assigned(c.user);
    pulse.erase("PIPEWIRE_ALSA");
    EXPECT_EQ(pulse, expected) << c.what;
  }
}

// PipeWire's plugin keeps the later of two values for a key: ours lead, the
// user's own variable follows whole, with or without its braces.
TEST(StreamIdentity, PipewireTakesOursBeforeTheUsers) {
  const std::string ours =
      R"({ application.name = "Tonmira" application.icon-name = "org.tonmira.Tonmira" )"
      R"(media.name = "Pure tone" media.role = "test" )";
  const struct {
    const char* user;
    std::string expected;
  } cases[] = {
      {nullptr, ours + "}"},
      {"", ours + "}"},
      {R"(  { media.role = "music" })", ours + R"( media.role = "music" })"},
      {"media.role=music node.latency=1024/48000",
       ours + "media.role=music node.latency=1024/48000 }"},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> user;
    if (c.user != nullptr) user["PIPEWIRE_ALSA"] = c.user;
    EXPECT_EQ(assigned(user)["PIPEWIRE_ALSA"], c.expected) << (c.user ? c.user : "unset");
  }
}

}  // namespace
}  // namespace tonmira::audio
