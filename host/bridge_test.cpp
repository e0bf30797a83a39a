#include "bridge.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>

namespace kalemba {
namespace {

// Runs "task pool" and "main thread" jobs by hand, so that tests decide the order.
struct Loop {
  std::deque<std::function<void()>> pool, serial, main;
  std::vector<std::pair<std::int64_t, std::string>> delivered;
  Dispatcher dispatcher() {
    return {[this](auto job) { pool.push_back(std::move(job)); },
            [this](auto job) { main.push_back(std::move(job)); },
            [this](std::int64_t id, const std::string& m) { delivered.emplace_back(id, m); },
            [this](auto job) { serial.push_back(std::move(job)); }};
  }
  void drain() {
    while (!pool.empty() || !serial.empty() || !main.empty()) {
      while (!pool.empty()) { auto j = std::move(pool.front()); pool.pop_front(); j(); }
      while (!serial.empty()) { auto j = std::move(serial.front()); serial.pop_front(); j(); }
      while (!main.empty()) { auto j = std::move(main.front()); main.pop_front(); j(); }
    }
  }
};

struct Fixture {
  Loop loop;
  Bridge bridge{loop.dispatcher()};
  int runs = 0;

  Fixture() {
    bridge.add({"stop_recording_and_transcribe", Mode::Sync,
                {{"lang", ParamKind::String, is_language_code}},
                [this](const Args& a) -> Result<Output> {
                  ++runs;
                  return Json("heard in " + a.string("lang"));
                }});
    bridge.add({"download_resource", Mode::Async,
                {{"key", ParamKind::String}, {"entry", ParamKind::Object}, {"onProgress", ParamKind::Channel}},
                [this](const Args& a) -> Result<Output> {
                  ++runs;
                  auto channel = a.channel("onProgress");
                  channel.send({{"downloaded", 1}});
                  channel.send({{"downloaded", 2}});
                  return Json(nullptr);
                }});
    bridge.add({"start_recording", Mode::Serial, {}, [this](const Args&) -> Result<Output> {
                  ++runs;
                  return Json(nullptr);
                }});
    bridge.add({"read_resource", Mode::Sync, {{"key", ParamKind::String}},
                [](const Args&) -> Result<Output> { return Bytes{std::string("\x00\xff", 2)}; }});
    bridge.add({"failing", Mode::Sync, {}, [](const Args&) -> Result<Output> { return error("disk", "full"); }});
    bridge.add({"throwing", Mode::Sync, {}, [](const Args&) -> Result<Output> { throw std::runtime_error("boom"); }});
  }

  Reply call(std::string_view name, std::string_view body) {
    Reply out{0, "", ""};
    bridge.handle(name, body, [&out](Reply r) { out = std::move(r); });
    loop.drain();
    return out;
  }
};

TEST(Bridge, BridgeRejectsBeforeAnyCommandCodeRuns) {
  struct Case {
    const char* name;
    const char* body;
    const char* rejection;
  };
  const Case cases[] = {
      {"no_such_command", "{}", "\"unknown_command: no_such_command\""},
      {"Stop_Recording_And_Transcribe", R"({"lang":"fr"})", "\"unknown_command: Stop_Recording_And_Transcribe\""},
      {"stop_recording_and_transcribe ", R"({"lang":"fr"})", "\"unknown_command: stop_recording_and_transcribe \""},
      {"stop_recording_and_transcribe", "{}", "\"invalid_args: missing argument `lang`\""},
      {"stop_recording_and_transcribe", R"({"Lang":"fr"})", "\"invalid_args: missing argument `lang`\""},
      {"stop_recording_and_transcribe", R"({"lang":3})", "\"invalid_args: `lang` must be a string\""},
      {"stop_recording_and_transcribe", R"({"lang":"xx"})", "\"invalid_args: `lang`: not one of fr, en, it, es, de\""},
      {"stop_recording_and_transcribe", R"(["fr"])", "\"invalid_args: the arguments are not a JSON object\""},
      {"stop_recording_and_transcribe", R"("fr")", "\"invalid_args: the arguments are not a JSON object\""},
      {"stop_recording_and_transcribe", "", "\"invalid_args: the body is not JSON\""},
      {"stop_recording_and_transcribe", "{lang:fr}", "\"invalid_args: the body is not JSON\""},
      {"download_resource", R"({"key":"voices/fr.json","entry":{},"onProgress":{}})", "\"invalid_args: `onProgress` must be a channel\""},
      {"download_resource", R"({"key":"voices/fr.json","entry":[],"onProgress":{"__channel__":1}})", "\"invalid_args: `entry` must be an object\""},
  };
  for (const auto& c : cases) {
    Fixture f;
    Reply r = f.call(c.name, c.body);
    EXPECT_EQ(r.status, 400) << c.name << " " << c.body;
    EXPECT_EQ(r.body, c.rejection) << c.name << " " << c.body;
    EXPECT_EQ(f.runs, 0) << c.name << " " << c.body;
  }
}

TEST(Bridge, AnswersJsonBytesAndRejections) {
  Fixture f;
  Reply ok = f.call("stop_recording_and_transcribe", R"({"lang":"de","extra":true})");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.content_type, "application/json");
  EXPECT_EQ(ok.body, "\"heard in de\"");

  Reply bytes = f.call("read_resource", R"({"key":"voices/fr.bin"})");
  EXPECT_EQ(bytes.content_type, "application/octet-stream");
  EXPECT_EQ(bytes.body, std::string("\x00\xff", 2));

  Reply failed = f.call("failing", "{}");
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(failed.body, "\"disk: full\"");

  Reply thrown = f.call("throwing", "{}");  // the process keeps running
  EXPECT_EQ(thrown.status, 400);
  EXPECT_EQ(thrown.body, "\"internal: boom\"");
}

TEST(Bridge, AsyncCommandRunsOnThePoolAndRepliesAfterItsProgressInOrder) {
  Fixture f;
  std::vector<std::string> events;
  f.bridge.handle("download_resource", R"({"key":"k","entry":{"version":"1"},"onProgress":{"__channel__":7}})",
                  [&](Reply r) { events.push_back("reply " + r.body); });
  EXPECT_EQ(f.runs, 0);  // nothing ran on the calling thread
  ASSERT_EQ(f.loop.pool.size(), 1u);
  f.loop.drain();
  EXPECT_EQ(f.runs, 1);
  ASSERT_EQ(f.loop.delivered.size(), 2u);
  EXPECT_EQ(f.loop.delivered[0], (std::pair<std::int64_t, std::string>{7, R"({"downloaded":1})"}));
  EXPECT_EQ(f.loop.delivered[1], (std::pair<std::int64_t, std::string>{7, R"({"downloaded":2})"}));
  EXPECT_EQ(events, std::vector<std::string>{"reply null"});
}

TEST(Bridge, SerialCommandsRunOffTheMainThreadInCallOrder) {
  Fixture f;
  std::vector<std::string> replies;
  for (int i = 0; i < 3; ++i)
    f.bridge.handle("start_recording", "{}", [&, i](Reply r) { replies.push_back(std::to_string(i) + r.body); });
  EXPECT_EQ(f.runs, 0);
  EXPECT_EQ(f.loop.serial.size(), 3u);
  EXPECT_TRUE(f.loop.pool.empty());
  f.loop.drain();
  EXPECT_EQ(replies, (std::vector<std::string>{"0null", "1null", "2null"}));
}

}  // namespace
}  // namespace kalemba
