/*
 * Drives the bridge with hand-run queues in place of real threads. Loop stores the jobs the bridge
 * hands out and records channel messages; drain then runs the jobs, so a test can look at the
 * state between the call and the reply. Fixture adds sample commands, some of which count their
 * runs, while the later tests build their own bridge to go through the modes and the throwing
 * cases. The checks cover the reply texts, their order and their number.
 */
#include "bridge.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <stdexcept>

namespace kalemba {
namespace {

// Runs "task pool" and "main thread" jobs by hand, so that tests decide the order.
struct Loop {
  // The queues are separate so that a test can see which one a command was sent to.
  std::deque<std::function<void()>> pool, serial, main;
  std::vector<std::pair<std::int64_t, std::string>> delivered;
  // The callbacks hold this, so the Loop must stay in place while a bridge uses it.
  Dispatcher dispatcher() {
    return {[this](auto job) { pool.push_back(std::move(job)); },
            [this](auto job) { main.push_back(std::move(job)); },
            [this](std::int64_t id, const std::string& m) { delivered.emplace_back(id, m); },
            [this](auto job) { serial.push_back(std::move(job)); }};
  }
  void drain() {
    // A pool or serial job posts its reply to main, and a job may queue more work, so the rounds
    // go on until the three queues are empty at once. Each job leaves its queue before it runs, so
    // it can push to the same one.
    while (!pool.empty() || !serial.empty() || !main.empty()) {
      while (!pool.empty()) { auto j = std::move(pool.front()); pool.pop_front(); j(); }
      while (!serial.empty()) { auto j = std::move(serial.front()); serial.pop_front(); j(); }
      while (!main.empty()) { auto j = std::move(main.front()); main.pop_front(); j(); }
    }
  }
};

struct Fixture {
  // Declared before bridge, because the bridge's dispatcher is made from it.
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
    // The length 2 is given because the first byte is zero, at which a plain C string would end.
    bridge.add({"read_resource", Mode::Sync, {{"key", ParamKind::String}},
                [](const Args&) -> Result<Output> { return Bytes{std::string("\x00\xff", 2)}; }});
    bridge.add({"failing", Mode::Sync, {}, [](const Args&) -> Result<Output> { return error("disk", "full"); }});
    bridge.add({"throwing", Mode::Sync, {}, [](const Args&) -> Result<Output> { throw std::runtime_error("boom"); }});
  }

  Reply call(std::string_view name, std::string_view body) {
    // The bridge's own replies have status 200 or 400, so a 0 left here means that no reply came.
    // drain must run before out goes out of scope, as the callback refers to it.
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
  // Names that differ in case or by a trailing space are unknown, {"Lang":"fr"} leaves lang
  // missing, and {} passes for an object but not for a channel. The checks run in the order name,
  // JSON, object, then the parameters.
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
    // A fresh Fixture for each case starts runs at 0, so a count still at 0 shows that the command
    // did not run.
    Fixture f;
    Reply r = f.call(c.name, c.body);
    EXPECT_EQ(r.status, 400) << c.name << " " << c.body;
    EXPECT_EQ(r.body, c.rejection) << c.name << " " << c.body;
    EXPECT_EQ(f.runs, 0) << c.name << " " << c.body;
  }
}

TEST(Bridge, AnswersJsonBytesAndRejections) {
  Fixture f;
  // An undeclared argument such as extra does not cause a rejection.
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
  // Messages reach deliver straight from the job, while the reply still has to wait in main, so
  // progress comes first.
  ASSERT_EQ(f.loop.delivered.size(), 2u);
  EXPECT_EQ(f.loop.delivered[0], (std::pair<std::int64_t, std::string>{7, R"({"downloaded":1})"}));
  EXPECT_EQ(f.loop.delivered[1], (std::pair<std::int64_t, std::string>{7, R"({"downloaded":2})"}));
  EXPECT_EQ(events, std::vector<std::string>{"reply null"});
}

TEST(Bridge, SerialCommandsRunOffTheMainThreadInCallOrder) {
  Fixture f;
  std::vector<std::string> replies;
  // i is captured by value so that each reply carries its call's number: 0null is the null answer
  // to the first call.
  for (int i = 0; i < 3; ++i)
    f.bridge.handle("start_recording", "{}", [&, i](Reply r) { replies.push_back(std::to_string(i) + r.body); });
  EXPECT_EQ(f.runs, 0);
  EXPECT_EQ(f.loop.serial.size(), 3u);
  EXPECT_TRUE(f.loop.pool.empty());
  f.loop.drain();
  EXPECT_EQ(replies, (std::vector<std::string>{"0null", "1null", "2null"}));
}

// Texts from the platform or a library in another encoding: a tensor name, a Latin-1 path.
const std::string kNotUtf8 = "model_load: tensor 'enc\xff\xfe.blk' \xe9t\xe9";
// Four bytes are not valid UTF-8: ff, fe and the two e9. Each becomes one U+FFFD, the bytes ef bf
// bd; the t between the e9 bytes is kept.
const std::string kReplaced = "model_load: tensor 'enc\xef\xbf\xbd\xef\xbf\xbd.blk' \xef\xbf\xbdt\xef\xbf\xbd";

TEST(Bridge, TextsThatAreNotUtf8AreAnsweredWithReplacementCharacters) {
  struct Case {
    Mode mode;
    bool fails;
  };
  // Each of the four modes is tried with a value and with an error, as bad text can reach the page
  // through either.
  const Case cases[] = {{Mode::Sync, false}, {Mode::Sync, true},   {Mode::Async, false},   {Mode::Async, true},
                        {Mode::Serial, false}, {Mode::Serial, true}, {Mode::Deferred, false}, {Mode::Deferred, true}};
  for (const auto& c : cases) {
    Loop loop;
    Bridge bridge(loop.dispatcher());
    auto result = [&c]() -> Result<Output> {
      if (c.fails) return error(kNotUtf8);
      return Json{{"text", kNotUtf8}};
    };
    // run starts out null; the mode decides whether start or run is filled in, as handle calls
    // only the one that fits.
    Command command{"cmd", c.mode, {{"onProgress", ParamKind::Channel}}, nullptr};
    if (c.mode == Mode::Deferred)
      command.start = [&](const Args& a, Respond respond) {
        a.channel("onProgress").send({{"text", kNotUtf8}});
        // The answer comes while start is still running, yet it goes through post_to_main and so
        // needs drain.
        respond(result());
      };
    else
      command.run = [&](const Args& a) {
        a.channel("onProgress").send({{"text", kNotUtf8}});
        return result();
      };
    bridge.add(std::move(command));
    std::vector<Reply> replies;
    bridge.handle("cmd", R"({"onProgress":{"__channel__":4}})", [&](Reply r) { replies.push_back(std::move(r)); });
    loop.drain();

    const auto label = std::to_string(static_cast<int>(c.mode)) + (c.fails ? " rejection" : " value");
    ASSERT_EQ(replies.size(), 1u) << label;
    EXPECT_EQ(replies[0].status, c.fails ? 400 : 200) << label;
    // An error is sent as a bare JSON string and a value as an object.
    EXPECT_EQ(replies[0].body, (c.fails ? Json(kReplaced).dump() : Json{{"text", kReplaced}}.dump())) << label;
    // The progress message takes its own way to the page, through Channel::send, so its bytes must
    // be replaced there too.
    ASSERT_EQ(loop.delivered.size(), 1u) << label;
    EXPECT_EQ(loop.delivered[0].second, (Json{{"text", kReplaced}}.dump())) << label;
  }
}

TEST(Bridge, NothingThrownAroundACommandGetsPastTheBridge) {
  Loop loop;
  Bridge bridge(loop.dispatcher());
  Command throws_at_start{"throws_at_start", Mode::Deferred, {}, nullptr};
  // Throws before respond is called, so handle itself sends the rejection.
  throws_at_start.start = [](const Args&, Respond) { throw std::runtime_error("no dialog"); };
  bridge.add(std::move(throws_at_start));
  // Answers, then throws: the answer stands and is the only one.
  Command answers_then_throws{"answers_then_throws", Mode::Deferred, {}, nullptr};
  answers_then_throws.start = [](const Args&, Respond respond) {
    respond(Json("chosen"));
    respond(Json("twice"));
    throw std::runtime_error("late");
  };
  bridge.add(std::move(answers_then_throws));
  Command later_callback{"later_callback", Mode::Deferred, {}, nullptr};
  Respond kept;
  // kept outlives both start and the handle call, as a dialog's callback would.
  later_callback.start = [&kept](const Args&, Respond respond) { kept = respond; };
  bridge.add(std::move(later_callback));
  // An int is no std::exception and carries no text, so the expected rejection is internal alone.
  bridge.add({"async_throws", Mode::Async, {}, [](const Args&) -> Result<Output> { throw 42; }});
  bridge.add({"sync_ok", Mode::Sync, {}, [](const Args&) -> Result<Output> { return Json(1); }});
  bridge.add({"async_ok", Mode::Async, {}, [](const Args&) -> Result<Output> { return Json(2); }});

  std::map<std::string, std::vector<std::string>> replies;
  auto collect = [&](std::string name) {
    return [&replies, name](Reply r) { replies[name].push_back(std::to_string(r.status) + " " + r.body); };
  };
  for (const char* name : {"throws_at_start", "answers_then_throws", "later_callback", "async_throws"})
    EXPECT_NO_THROW(bridge.handle(name, "{}", collect(name))) << name;
  EXPECT_NO_THROW(loop.drain());
  // The dialog answers later, once; a second answer from the platform is ignored.
  kept(Json("saved.csv"));
  kept(Json("again.csv"));
  EXPECT_NO_THROW(loop.drain());

  // Comparing whole vectors checks the number of replies as well as their text.
  EXPECT_EQ(replies["throws_at_start"], std::vector<std::string>{"400 \"internal: no dialog\""});
  EXPECT_EQ(replies["answers_then_throws"], std::vector<std::string>{"200 \"chosen\""});
  EXPECT_EQ(replies["later_callback"], std::vector<std::string>{"200 \"saved.csv\""});
  EXPECT_EQ(replies["async_throws"], std::vector<std::string>{"400 \"internal\""});

  // A reply callback of the platform that throws, on the calling thread or from the main loop.
  auto throwing = [](Reply) { throw std::runtime_error("page gone"); };
  // Here the callback throws inside handle.
  EXPECT_NO_THROW(bridge.handle("sync_ok", "{}", throwing));
  // Here it throws later, in the job that drain takes from main.
  EXPECT_NO_THROW(bridge.handle("async_ok", "{}", throwing));
  EXPECT_NO_THROW(loop.drain());
}

}  // namespace
}  // namespace kalemba
