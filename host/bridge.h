// The command bridge: the page calls a command by name with one JSON object of named
// arguments; the bridge checks the name and decodes the arguments before any command code
// runs, runs the command on the main thread or on the task pool, and answers with JSON, raw
// bytes or a rejection (a JSON string holding one error text).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.h"

namespace kalemba {

using Json = nlohmann::json;

// JSON text for the page. Texts from the platform or a library may not be valid UTF-8 (a
// Latin-1 file name, a localised system error, a model's tensor name): their invalid
// sequences become U+FFFD instead of stopping the answer.
std::string json_text(const Json& value);

// Raw bytes answered as a binary buffer (only read_resource uses it).
struct Bytes {
  std::string data;
};
using Output = std::variant<Json, Bytes>;

// What goes back to the page for one call.
struct Reply {
  int status = 200;
  std::string content_type;
  std::string body;

  static Reply json(const Json& value);
  static Reply bytes(std::string data);
  static Reply rejection(std::string_view text);
  bool rejected() const { return status != 200; }
};

// How the bridge reaches the rest of the process; the platform fills these in.
struct Dispatcher {
  std::function<void(std::function<void()>)> spawn;         // run on the task pool
  std::function<void(std::function<void()>)> post_to_main;  // run on the main thread, in order
  std::function<void(std::int64_t, const std::string&)> deliver;  // channel message to the page
  std::function<void(std::function<void()>)> serial = nullptr;     // the one serial worker, in order
};

// A progress channel created by the page. Messages are delivered in the order sent; a
// message for a page that has gone away is dropped by the page side without an error here.
class Channel {
 public:
  Channel(std::int64_t id, std::function<void(std::int64_t, const std::string&)> deliver)
      : id_(id), deliver_(std::move(deliver)) {}
  std::int64_t id() const { return id_; }
  void send(const Json& message) const {
    if (deliver_) deliver_(id_, json_text(message));
  }

 private:
  std::int64_t id_;
  std::function<void(std::int64_t, const std::string&)> deliver_;
};

enum class ParamKind { String, Object, Channel };

// A declared argument. `check` may refuse a value that has the right JSON kind but cannot be
// decoded into the parameter's type; it returns the reason.
struct Param {
  std::string name;
  ParamKind kind;
  std::function<std::optional<std::string>(const Json&)> check = nullptr;
};

// Decoded arguments: every declared parameter is present and of its kind.
class Args {
 public:
  Args(Json object, std::function<void(std::int64_t, const std::string&)> deliver)
      : object_(std::move(object)), deliver_(std::move(deliver)) {}
  const Json& json(const std::string& name) const { return object_.at(name); }
  // Whether an argument that is not declared (an optional one) was given.
  bool given(const std::string& name) const { return object_.contains(name); }
  std::string string(const std::string& name) const { return object_.at(name).get<std::string>(); }
  Channel channel(const std::string& name) const;

 private:
  Json object_;
  std::function<void(std::int64_t, const std::string&)> deliver_;
};

using Respond = std::function<void(Result<Output>)>;

enum class Mode {
  Sync,      // runs to completion on the main thread before the reply is sent
  Serial,    // like Sync (one at a time, in call order) but off the main loop, so that a
             // command that waits (the microphone, a transcription) leaves the window painting
  Async,     // runs as a task of the task pool; the reply is sent from the main thread
  Deferred,  // starts on the main thread and answers later through `respond` (dialogs)
};

struct Command {
  std::string name;
  Mode mode = Mode::Sync;
  std::vector<Param> params;
  std::function<Result<Output>(const Args&)> run;                // Sync and Async
  std::function<void(const Args&, Respond)> start = nullptr;    // Deferred
};

class Bridge {
 public:
  explicit Bridge(Dispatcher dispatcher) : dispatcher_(std::move(dispatcher)) {}

  void add(Command command);
  bool has(std::string_view name) const { return commands_.count(std::string(name)) != 0; }

  // Called on the main thread. `reply` is called exactly once, on the main thread; nothing
  // a command does (a throw in it, in its answer or in a Deferred command's callback) gets
  // past this call or ends the process.
  void handle(std::string_view name, std::string_view body, std::function<void(Reply)> reply);

 private:
  Dispatcher dispatcher_;
  std::map<std::string, Command, std::less<>> commands_;
};

// The bridge's own rejection texts (unknown name, undecodable arguments).
std::string unknown_command_text(std::string_view name);
std::optional<std::string> decode_problem(const std::vector<Param>& params, const Json& object);

// Standard checks for parameters.
std::optional<std::string> is_language_code(const Json& value);

}  // namespace kalemba
