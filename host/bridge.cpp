/*
 * Turns one call from the page into one reply. handle looks up the command, parses the body and
 * checks the declared arguments, and only then starts command code: on the calling thread, on a
 * queue, or with a callback that answers later. to_reply turns results and errors into replies,
 * exceptions become rejections, and send_reply hands the answer over. Work done on a queue posts
 * its reply back to the main thread.
 */
#include "bridge.h"

#include <atomic>
#include <memory>

namespace kalemba {

std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Reply Reply::json(const Json& value) { return Reply{200, "application/json", json_text(value)}; }
Reply Reply::bytes(std::string data) {
  return Reply{200, "application/octet-stream", std::move(data)};
}
// The text is wrapped as a JSON string, so disk: full goes out with quotes around it and the page
// can parse it as JSON.
Reply Reply::rejection(std::string_view text) {
  return Reply{400, "application/json", json_text(Json(std::string(text)))};
}

namespace {

Reply internal_failure(const char* what) { return Reply::rejection(std::string("internal: ") + what); }

Reply to_reply(Result<Output> result) {
  try {
    if (!result.ok()) return Reply::rejection(result.error());
    if (auto* bytes = std::get_if<Bytes>(&result.value())) return Reply::bytes(std::move(bytes->data));
    return Reply::json(std::get<Json>(result.value()));
  } catch (const std::exception& e) {
    return internal_failure(e.what());
  } catch (...) {
    return internal_failure("the answer cannot be written");
  }
}

// The reply callback belongs to the platform; a throw from it must not reach the main loop.
void send_reply(const std::function<void(Reply)>& reply, Reply answer) {
  try {
    reply(std::move(answer));
  } catch (...) {
  }
}

// A command that throws would otherwise end the process; it is answered as a failure instead.
Result<Output> run_guarded(const std::function<Result<Output>(const Args&)>& run, const Args& args) {
  try {
    return run(args);
  } catch (const std::exception& e) {
    return error("internal", e.what());
  } catch (...) {
    return error("internal");
  }
}

// The size test makes an object with a second key an ordinary object, and contains must come
// before the const lookup, which needs the key to exist.
bool is_channel(const Json& v) {
  return v.is_object() && v.size() == 1 && v.contains("__channel__") &&
         v["__channel__"].is_number_integer();
}

const char* kind_name(ParamKind kind) {
  switch (kind) {
    case ParamKind::String: return "a string";
    case ParamKind::Object: return "an object";
    case ParamKind::Channel: return "a channel";
  }
  return "?";
}

}  // namespace

// at throws on a missing name; for a parameter declared as Channel, decode_problem has ruled that
// out before Args is built.
Channel Args::channel(const std::string& name) const {
  return Channel(object_.at(name).at("__channel__").get<std::int64_t>(), deliver_);
}

std::string unknown_command_text(std::string_view name) {
  return "unknown_command: " + std::string(name);
}

// Returns nothing when the arguments fit, else the first problem in declaration order. Undeclared
// keys are let through, and check sees a value only after its kind has passed.
std::optional<std::string> decode_problem(const std::vector<Param>& params, const Json& object) {
  if (!object.is_object()) return "invalid_args: the arguments are not a JSON object";
  for (const auto& p : params) {
    auto it = object.find(p.name);
    if (it == object.end()) return "invalid_args: missing argument `" + p.name + "`";
    bool kind_ok = (p.kind == ParamKind::String && it->is_string()) ||
                   (p.kind == ParamKind::Object && it->is_object() && !is_channel(*it)) ||
                   (p.kind == ParamKind::Channel && is_channel(*it));
    if (!kind_ok) return "invalid_args: `" + p.name + "` must be " + kind_name(p.kind);
    if (p.check) {
      if (auto why = p.check(*it)) return "invalid_args: `" + p.name + "`: " + *why;
    }
  }
  return std::nullopt;
}

// Despite the name, an empty result means accepted. The match is exact, so FR is refused.
std::optional<std::string> is_language_code(const Json& value) {
  static const char* codes[] = {"fr", "en", "it", "es", "de"};
  for (auto* c : codes)
    if (value == c) return std::nullopt;
  return "not one of fr, en, it, es, de";
}

void Bridge::add(Command command) {
  // Copied, not moved, so that the stored Command keeps its own name. Adding a name again replaces
  // the earlier command.
  auto name = command.name;
  commands_.insert_or_assign(std::move(name), std::move(command));
}

void Bridge::handle(std::string_view name, std::string_view body,
                    std::function<void(Reply)> reply) {
  auto found = commands_.find(name);  // exact, case-sensitive
  if (found == commands_.end()) return send_reply(reply, Reply::rejection(unknown_command_text(name)));
  const Command& command = found->second;

  Json object = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (object.is_discarded()) return send_reply(reply, Reply::rejection("invalid_args: the body is not JSON"));
  if (auto problem = decode_problem(command.params, object))
    return send_reply(reply, Reply::rejection(*problem));

  Args args(std::move(object), dispatcher_.deliver);
  switch (command.mode) {
    case Mode::Sync:
      return send_reply(reply, to_reply(run_guarded(command.run, args)));
    case Mode::Async:
    case Mode::Serial: {
      // The job may run after handle has returned, so it takes copies instead of references into
      // the bridge.
      auto run = command.run;
      auto post = dispatcher_.post_to_main;
      // With no serial worker set, a Serial command goes to the task pool.
      auto& queue = command.mode == Mode::Serial && dispatcher_.serial ? dispatcher_.serial : dispatcher_.spawn;
      queue([run, post, args = std::move(args), reply = std::move(reply)]() mutable {
        // Held by shared_ptr so that the posted closure, whose captures are const, can still move
        // the answer out.
        auto answer = std::make_shared<Reply>(to_reply(run_guarded(run, args)));
        post([answer, reply = std::move(reply)] { send_reply(reply, std::move(*answer)); });
      });
      return;
    }
    case Mode::Deferred: {
      // Answered once: by the command's callback, or here when starting it throws first.
      auto post = dispatcher_.post_to_main;
      // Shared by the copies of respond and the handlers below; exchange lets only one of them
      // answer, even from different threads.
      auto answered = std::make_shared<std::atomic<bool>>(false);
      auto respond = [post, answered, reply](Result<Output> result) {
        if (answered->exchange(true)) return;
        auto answer = std::make_shared<Reply>(to_reply(std::move(result)));
        post([answer, reply] { send_reply(reply, std::move(*answer)); });
      };
      try {
        command.start(args, respond);
      } catch (const std::exception& e) {
        if (!answered->exchange(true)) send_reply(reply, internal_failure(e.what()));
      } catch (...) {
        if (!answered->exchange(true)) send_reply(reply, internal_failure("the command failed"));
      }
      return;
    }
  }
}

}  // namespace kalemba
