/*
 * Tests loading, preloading, reloading and transcription against small scripted model files, then
 * the joining of segment texts by itself. The fixture gives each test its own data folder and
 * SpeechModel. Tests put a file at the model's path, call the functions under test, and use held()
 * to see which model is in memory without causing a load.
 */
#include "speech_model.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "test_models.h"
#include "transcript.h"
#include "whisper_engine.h"

namespace kalemba {
namespace {

// A linear congruential generator with a fixed seed, so every run hears the same samples. The
// shift leaves 24 bits, which a float holds exactly; dividing by 2^24 and subtracting a half gives
// values from -0.5 up to, but not including, 0.5.
std::vector<float> noise(std::size_t n) {
  std::vector<float> v(n);
  std::uint32_t x = 12345;
  for (auto& s : v) {
    x = x * 1664525u + 1013904223u;
    s = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
  }
  return v;
}

// 16 000 samples, one second at the recogniser's rate.
const std::vector<float> kOneSecond = noise(16000);

// A data folder of its own per test, with the model's path inside.
class SpeechModelTest : public ::testing::Test {
 protected:
  // The process id keeps simultaneous runs apart and the test name keeps the tests apart.
  // Leftovers of an earlier run with the same id are deleted first.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("kalemba-speech-" + std::to_string(::getpid()) + "-" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "resources" / "whisper");
  }
  void TearDown() override {
    // Preload threads are detached and may still be reading the model file, so they must end
    // before the folder is removed.
    model_.wait_for_preloads();
    std::filesystem::remove_all(dir_);
  }

  DataDirSource data_dir() const {
    // Captures a copy of the path, so a preload thread can use the source without touching the
    // fixture.
    return [dir = dir_]() -> Result<std::filesystem::path> { return dir; };
  }
  std::filesystem::path model_path() const { return dir_ / "resources" / "whisper" / "ggml-small.bin"; }
  void install(const std::filesystem::path& model) {
    std::filesystem::copy_file(model, model_path(), std::filesystem::copy_options::overwrite_existing);
  }
  // Reads the pointer under the model's lock and never loads; a failure to get the lock also shows
  // as null.
  std::shared_ptr<LoadedModel> held() {
    auto h = model_.with([](std::shared_ptr<LoadedModel>& m) { return m; });
    return h.ok() ? h.value() : nullptr;
  }

  std::filesystem::path dir_;
  SpeechModel model_;
};

TEST_F(SpeechModelTest, NoModelFileAtThePath) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    DataDirSource source;
    std::string error;
  };
  // The cases share one folder and run in order. The directory made by the second is still there
  // for the third, which fails before any path is looked at.
  const Case cases[] = {
      {"no file", [] {}, data_dir(), "model_missing"},
      {"a folder of that name", [&] { std::filesystem::create_directories(model_path()); }, data_dir(),
       "model_missing"},
      {"no data folder", [] {}, [] { return Result<std::filesystem::path>(error("disk", "no home")); },
       "disk: no home"},
  };
  for (const auto& c : cases) {
    c.arrange();
    auto got = ensure_model(model_, c.source);
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
    // transcribe passes on ensure_model's error unchanged, before the samples are used.
    EXPECT_EQ(transcribe(model_, c.source, kOneSecond, "fr").error(), c.error) << c.name;
    EXPECT_EQ(held(), nullptr) << c.name;
  }
}

// A failed load must leave nothing held, otherwise the good file installed at the end would not be
// picked up.
TEST_F(SpeechModelTest, TruncatedModelFailsToLoadAndTheNextCallTriesAgain) {
  const auto& good = test_model(" Bonjour.");
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Cut among the tensors, in the vocabulary, right after the header, in the magic number.
  for (std::size_t length : {bytes.size() / 2, bytes.size() / 100, std::size_t{48}, std::size_t{4}}) {
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before ensure_model opens it.
    std::ofstream(model_path(), std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(length));
    auto failed = ensure_model(model_, data_dir());
    ASSERT_FALSE(failed.ok()) << length;
    // rfind with position 0 can match only at the start, so a result of 0 means the error begins
    // with this prefix.
    EXPECT_EQ(failed.error().rfind("model_load: ", 0), 0u) << failed.error();
    // Some description has to follow the prefix.
    EXPECT_GT(failed.error().size(), std::string("model_load: ").size());
    EXPECT_EQ(held(), nullptr);
  }

  install(good);  // a download replaces it; no reload is needed, since nothing was loaded
  auto text = transcribe(model_, data_dir(), kOneSecond, "fr");
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value(), "Bonjour.");
}

// The data folder lies under the learner's user name, which may be written in any script.
TEST_F(SpeechModelTest, ModelInAFolderNamedInAnyScriptLoads) {
  // Mixes Cyrillic, accented Latin and Han characters with a space. The u8 literal makes the path
  // constructor read the bytes as UTF-8 on every platform.
  const auto folder = dir_ / std::filesystem::path(u8"\u0414\u043E\u043C caf\u00E9 \u6771\u4EAC");
  std::filesystem::create_directories(folder / "resources" / "whisper");
  std::filesystem::copy_file(test_model(" Bonjour."), folder / "resources" / "whisper" / "ggml-small.bin");
  auto text = transcribe(model_, [folder]() -> Result<std::filesystem::path> { return folder; }, kOneSecond, "fr");
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value(), "Bonjour.");
}

TEST_F(SpeechModelTest, TranscribesInTheGivenLanguage) {
  struct Case {
    const char* says;
    const char* lang;
    std::vector<float> samples;
    std::string expected;  // a text, or an error prefix ending in ": "
    bool error;
  };
  const Case cases[] = {
      {" Bonjour.", "fr", kOneSecond, "Bonjour.", false},
      {" Un. Deux.", "en", noise(16000 * 3), "Un. Deux.", false},
      {"", "de", kOneSecond, "", false},  // no segment at all: the empty text
      {" Bonjour.", "fr", {}, "recognition: ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    install(test_model(c.says));
    // The previous case left its model held, and ensure_model would return that one without
    // looking at the newly installed file.
    reload_model(model_, data_dir());
    model_.wait_for_preloads();
    auto text = transcribe(model_, data_dir(), c.samples, c.lang);
    if (c.error) {
      ASSERT_FALSE(text.ok());
      EXPECT_EQ(text.error().rfind(c.expected, 0), 0u) << text.error();
    } else {
      ASSERT_TRUE(text.ok()) << text.error();
      EXPECT_EQ(text.value(), c.expected);
    }
  }
}

TEST_F(SpeechModelTest, LanguageCodeWithNulIsRefused) {
  install(test_model(" Bonjour."));
  // The explicit length of 3 keeps the NUL and the letter after it; built from the literal alone,
  // the string would end at "f".
  auto text = transcribe(model_, data_dir(), kOneSecond, std::string("f\0r", 3));
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "recognition: the language code holds a NUL character");
}

// Whichever thread gets the lock first loads the file and the other receives the same pointer.
// Comparing pointers therefore shows that no second load replaced the model.
TEST_F(SpeechModelTest, PreloadAndATranscriptionLoadTheFileOnce) {
  install(test_model(" Bonjour."));
  preload_model(model_, data_dir());
  auto mine = ensure_model(model_, data_dir());  // while the preload is loading, or after it
  ASSERT_TRUE(mine.ok()) << mine.error();
  model_.wait_for_preloads();
  EXPECT_EQ(held(), mine.value());
  EXPECT_EQ(ensure_model(model_, data_dir()).value(), mine.value());
}

TEST_F(SpeechModelTest, PreloadWithoutModelIsSilentAndReloadPicksUpANewFile) {
  preload_model(model_, data_dir());
  model_.wait_for_preloads();
  EXPECT_EQ(held(), nullptr);

  install(test_model(" Bonjour."));
  reload_model(model_, data_dir());
  model_.wait_for_preloads();
  // This reference stands in for a running transcription. It also keeps the old model's address
  // from being reused, so the later comparison of pointers means something.
  auto first = held();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(transcribe(model_, data_dir(), kOneSecond, "fr").value(), "Bonjour.");

  // A new model is installed while a transcription still holds the old one.
  install(test_model(" Au revoir."));
  reload_model(model_, data_dir());
  // No wait is needed: reload_model has dropped the old pointer before it returns, so either the
  // preload or this call loads the new file.
  auto text = transcribe(model_, data_dir(), kOneSecond, "fr");
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value(), "Au revoir.");
  EXPECT_NE(held(), first);
  // The dropped model still works for whoever holds a reference to it.
  EXPECT_EQ(recognise(*first, kOneSecond, "fr").value(), "Bonjour.");
}

TEST(Transcript, SegmentsAreJoinedAndTrimmed) {
  struct Case {
    std::vector<const char*> segments;
    std::string text;
  };
  // Only the ends are trimmed, so the space between "Un." and "Deux." stays. The last literal is
  // split because "\x8Ba" would be read as one hex escape.
  const Case cases[] = {
      {{" Bonjour."}, "Bonjour."},
      {{" Un.", " Deux."}, "Un. Deux."},
      {{}, ""},
      {{" ", "\n\t"}, ""},
      {{"\xC2\xA0Salut\xE3\x80\x80", "\xE2\x80\xA8"}, "Salut"},  // no-break, ideographic, line separator
      {{" \xC3\xA9t\xC3\xA9 "}, "\xC3\xA9t\xC3\xA9"},
      {{"\xE2\x80\x8B" "a"}, "\xE2\x80\x8B" "a"},  // a zero-width space is not white space
  };
  for (const auto& c : cases) {
    auto joined = join_segments(c.segments);
    ASSERT_TRUE(joined.ok()) << joined.error();
    EXPECT_EQ(joined.value(), c.text);
  }
}

// These errors carry no "recognition: " prefix, and segments are numbered from 0.
TEST(Transcript, MissingOrInvalidSegmentTextIsADescriptionAlone) {
  struct Case {
    std::vector<const char*> segments;
    std::string error;
  };
  const Case cases[] = {
      {{" a", nullptr}, "the recogniser gave no text for segment 1"},
      {{"\xFF"}, "the text of segment 0 is not valid UTF-8"},
      {{"\xC0\xAF"}, "the text of segment 0 is not valid UTF-8"},        // overlong "/"
      {{"\xED\xA0\x80"}, "the text of segment 0 is not valid UTF-8"},    // a surrogate
      {{" ok", "\xE2\x82"}, "the text of segment 1 is not valid UTF-8"},  // cut short
  };
  for (const auto& c : cases) {
    auto joined = join_segments(c.segments);
    ASSERT_FALSE(joined.ok());
    EXPECT_EQ(joined.error(), c.error);
  }
}

}  // namespace
}  // namespace kalemba
