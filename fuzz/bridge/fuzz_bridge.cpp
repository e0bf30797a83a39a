// The command bridge from arbitrary bytes: the first line is the command name, the rest the
// body the page posts. The bridge holds the real resource commands over a data folder of its
// own (network transfers refused at once), and the recording commands' declared arguments.
// Every call is answered exactly once, either with JSON or bytes or with a rejection that is
// one error text; no command meets an exception. The decoded arguments are also checked
// against each real parameter list on its own.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "../fuzz_check.h"
#include "bridge.h"
#include "resources/http_client.h"
#include "resources/resource_commands.h"

namespace fs = std::filesystem;
using namespace kalemba;

namespace {

const std::vector<Param>& lang_params() {
  static const std::vector<Param> params{{"lang", ParamKind::String, is_language_code}};
  return params;
}

const std::vector<Param>& download_params() {
  static const std::vector<Param> params{{"key", ParamKind::String},
                                         {"entry", ParamKind::Object, is_catalog_entry},
                                         {"onProgress", ParamKind::Channel}};
  return params;
}

const std::vector<Param>& key_params() {
  static const std::vector<Param> params{{"key", ParamKind::String}};
  return params;
}

fs::path make_data_dir() {
  std::string pattern = (fs::exists("/dev/shm") ? std::string("/dev/shm") : fs::temp_directory_path().string()) +
                        "/kalemba-fuzz-bridge-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

struct World {
  fs::path data_dir = make_data_dir();
  ActiveDownloads downloads;
  std::shared_ptr<ResourceContext> context = std::make_shared<ResourceContext>();
  std::unique_ptr<Bridge> bridge;
  std::size_t delivered = 0;

  World() {
    cancel_transfers();  // no fuzz input reaches the network
    context->data_dir = [dir = data_dir]() -> Result<fs::path> { return dir; };
    context->server_url = "http://127.0.0.1:9";
    context->downloads = &downloads;
    // Jobs run inline: the task pool, the serial worker and the main thread are all this one.
    Dispatcher inline_dispatcher{[](std::function<void()> job) { job(); },
                                 [](std::function<void()> job) { job(); },
                                 [this](std::int64_t, const std::string& message) {
                                   FUZZ_CHECK(Json::accept(message));
                                   ++delivered;
                                 },
                                 [](std::function<void()> job) { job(); }};
    bridge = std::make_unique<Bridge>(inline_dispatcher);
    register_resource_commands(*bridge, context);
    for (const char* name : {"start_recording", "cancel_recording"})
      bridge->add({name, Mode::Serial, {}, [](const Args&) -> Result<Output> { return Json(nullptr); }});
    bridge->add({"stop_recording_and_transcribe", Mode::Serial, lang_params(),
                 [](const Args& args) -> Result<Output> { return Json(args.string("lang")); }});
  }
  ~World() {
    std::error_code ignored;
    fs::remove_all(data_dir, ignored);
  }
};

World& world() {
  static World w;
  return w;
}

// A lower-case code alone ("invalid_key") or followed by ": " and a description.
bool is_error_text(const std::string& text) {
  if (text.empty()) return false;
  const auto colon = text.find(": ");
  const std::string code = text.substr(0, colon);
  if (code.empty()) return false;
  for (char c : code)
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  return true;
}

// What the bridge lets through must be usable by the command code as declared.
void check_decoded(const std::vector<Param>& params, const Json& object) {
  if (decode_problem(params, object)) return;
  Args args(object, nullptr);
  for (const auto& p : params) {
    switch (p.kind) {
      case ParamKind::String: (void)args.string(p.name); break;
      case ParamKind::Object: FUZZ_CHECK(args.json(p.name).is_object()); break;
      case ParamKind::Channel: (void)args.channel(p.name).id(); break;
    }
  }
  if (&params == &download_params()) FUZZ_CHECK(decode_catalog_entry(object.at("entry")).ok());
  if (&params == &lang_params()) FUZZ_CHECK(!is_language_code(object.at("lang")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = world();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto nl = input.find('\n');
  const std::string_view name = input.substr(0, nl);
  const std::string_view body = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);

  const Json object = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!object.is_discarded()) {
    for (const auto* params : {&lang_params(), &download_params(), &key_params()}) check_decoded(*params, object);
  }

  int replies = 0;
  Reply reply;
  w.bridge->handle(name, body, [&](Reply r) {
    ++replies;
    reply = std::move(r);
  });
  FUZZ_CHECK(replies == 1);
  if (reply.rejected()) {
    FUZZ_CHECK(reply.status == 400 && reply.content_type == "application/json");
    const Json text = Json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
    FUZZ_CHECK(text.is_string());
    const std::string message = text.get<std::string>();
    FUZZ_CHECK(is_error_text(message));
    // A command meeting an exception is answered "internal": a fault of the command.
    FUZZ_CHECK(message.rfind("internal", 0) != 0);
  } else {
    FUZZ_CHECK(reply.status == 200);
    if (reply.content_type == "application/json") FUZZ_CHECK(Json::accept(reply.body));
    else FUZZ_CHECK(reply.content_type == "application/octet-stream" && name == "read_resource");
  }

  // Each input starts from an empty data folder.
  std::error_code ignored;
  fs::remove_all(w.data_dir / "resources", ignored);
  return 0;
}
