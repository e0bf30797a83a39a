/*
 * Runs the model check on a small working model and on copies of it that are each broken in one
 * way, then follows a refused file through the loading code. ModelLayout supplies the offsets
 * inside the good bytes, so each case can aim at one number of the header, the vocabulary or the
 * first tensor. The last test goes through ensure_model and transcribe with a data folder of its
 * own, and uses one SpeechModel for both the refused and the good file.
 */
#include "model_check.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include "speech_model.h"
#include "test_models.h"

namespace kalemba {
namespace {

// Passes the true size, so a refusal comes from the content and not from a length that disagrees
// with the stream.
Status check_bytes(const std::string& bytes) {
  std::istringstream in(bytes);
  return check_model_stream(in, bytes.size());
}

TEST(ModelCheck, TheTestModelPasses) {
  const std::string good = read_model_bytes(test_model(" Bonjour."));
  // Shows that a real model was read before its content is judged.
  ASSERT_GT(good.size(), 1000u);
  auto checked = check_bytes(good);
  EXPECT_TRUE(checked.ok()) << checked.error();
  auto file = check_model_file(test_model(" Bonjour."));
  EXPECT_TRUE(file.ok()) << file.error();
}

TEST(ModelCheck, CraftedAndDamagedFilesAreRefusedWithADescription) {
  const std::string good = read_model_bytes(test_model(" Bonjour."));
  const ModelLayout at(good);
  // It follows the four-byte magic, and field i lies at hp + i * 4: n_audio_head, with index 3, is
  // at byte 16.
  const std::size_t hp = 4;  // the first hyper-parameter
  std::string bad_name = good;
  bad_name[at.first_name] = '\xff';
  // The whole first record: three header numbers (12 bytes), two dimensions (8), the 28-byte name
  // and 64 x 150 float32 values, 38448 bytes in all. It must be complete, so that appending it
  // reaches the check for repeated names.
  std::string first_tensor = good.substr(at.first_tensor, 12 + 4 * 2 + 28 + 64 * 150 * 4);

  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  };
  // In a tensor record the dimension count is at +0, the name length at +4, the type at +8 and the
  // first dimension at +12. Five trailing zero bytes give a dimension count and then one byte of
  // the name length, hence the message about a short header.
  const Case cases[] = {
      {"first tensor with 64 dimensions", with_int32(good, at.first_tensor, 64), "64 dimensions"},
      {"first tensor with no dimension", with_int32(good, at.first_tensor, 0), "0 dimensions"},
      {"first tensor with -1 dimensions", with_int32(good, at.first_tensor, -1), "-1 dimensions"},
      {"name length of 10^9", with_int32(good, at.first_tensor + 4, 1000000000), "name is 1000000000 bytes"},
      {"negative name length", with_int32(good, at.first_tensor + 4, -5), "name is -5 bytes"},
      {"name that is not UTF-8", bad_name, "unknown tensor '\\xff"},
      {"unknown tensor type", with_int32(good, at.first_tensor + 8, 99), "unknown type 99"},
      {"dimension that disagrees", with_int32(good, at.first_tensor + 12, 65), "wrong shape"},
      {"negative dimension", with_int32(good, at.first_tensor + 12, -64), "dimension of -64"},
      {"type that disagrees", with_int32(good, at.first_tensor + 8, 1), "wrong type"},
      {"tensors cut short", good.substr(0, good.size() - 100), "is cut short"},
      {"cut in a tensor header", good.substr(0, at.first_tensor + 6), "tensor header is cut short"},
      {"no tensor at all", good.substr(0, at.first_tensor), "holds 0 of the model's"},
      {"trailing bytes", good + std::string(5, '\0'), "tensor header is cut short"},
      {"a tensor twice", good + first_tensor, "appears twice"},
      {"header cut short", good.substr(0, 30), "header is cut short"},
      {"shorter than the magic", good.substr(0, 2), "too short"},
      {"not a model", with_int32(good, 0, 0x46464952), "bad magic"},
      {"tiny vocabulary", with_int32(good, hp, 10), "n_vocab = 10"},
      {"huge encoder", with_int32(good, hp + 2 * 4, 4096), "n_audio_state = 4096"},
      {"no heads", with_int32(good, hp + 3 * 4, 0), "n_audio_head = 0"},
      {"widths that differ", with_int32(good, hp + 6 * 4, 32), "widths differ"},
      {"heads that do not divide the width", with_int32(good, hp + 3 * 4, 3), "multiple of the number of heads"},
      {"128 mel bands", with_int32(good, hp + 9 * 4, 128), "n_mels = 128"},
      {"quantized weights", with_int32(good, ModelLayout::kFtype, 1008), "ftype = 1008"},
      {"mel filter bank of another size", with_int32(good, ModelLayout::kHeader, 1 << 30), "mel filter bank"},
      {"vocabulary of 10^9 words", with_int32(good, at.vocabulary, 1000000000), "1000000000 words"},
      {"word longer than the file", with_int32(good, at.vocabulary + 4, -1), "vocabulary is cut short"},
  };
  for (const auto& c : cases) {
    auto checked = check_bytes(c.bytes);
    ASSERT_FALSE(checked.ok()) << c.what;
    // A search from the end limited to position 0 finds the text only as a prefix.
    EXPECT_EQ(checked.error().rfind("model_load: ", 0), 0u) << c.what << ": " << checked.error();
    // The expected words tie each refusal to its own cause, so a case stopped by some other check
    // fails.
    EXPECT_NE(checked.error().find(c.says), std::string::npos) << c.what << ": " << checked.error();
  }
  // A stream that ends before the length it was given, in the middle of the tensor data.
  std::istringstream short_stream(good.substr(0, good.size() - 1));
  // The given length lets the last skip pass the Reader's bound, so only the stream itself can
  // show that a byte is missing.
  EXPECT_FALSE(check_model_stream(short_stream, good.size()).ok());
  EXPECT_EQ(check_model_file("/nonexistent/ggml-small.bin").error().rfind("model_load: ", 0), 0u);
}

// The file that crashed the recogniser at every start is refused before it reads it, the state
// stays empty, and the good model installed afterwards still loads and transcribes.
TEST(ModelCheck, ACraftedModelNeverReachesTheRecogniser) {
  // The process number keeps test runs at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("kalemba-model-check-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "resources" / "whisper");
  const auto path = dir / "resources" / "whisper" / "ggml-small.bin";
  const std::string good = read_model_bytes(test_model(" Bonjour."));
  const std::string crafted = with_int32(good, ModelLayout(good).first_tensor, 64);
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before it is loaded.
  std::ofstream(path, std::ios::binary).write(crafted.data(), static_cast<std::streamsize>(crafted.size()));
  DataDirSource data_dir = [dir]() -> Result<std::filesystem::path> { return dir; };

  {
    SpeechModel model;
    auto loaded = ensure_model(model, data_dir);
    ASSERT_FALSE(loaded.ok());
    // The exact message shows that the refusal came from the model check.
    EXPECT_EQ(loaded.error(), "model_load: a tensor has 64 dimensions (tensor 1)");
    EXPECT_FALSE(model.with([](std::shared_ptr<LoadedModel>& m) { return m != nullptr; }).value());

    // The same SpeechModel goes on to use the replaced file, so a failed load must not stick.
    std::filesystem::copy_file(test_model(" Bonjour."), path, std::filesystem::copy_options::overwrite_existing);
    std::vector<float> samples(16000);
    // A repeatable noise-like signal between 0 and 0.1: sample 1 is 0.1 x 119 / 200 = 0.0595.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.1f * static_cast<float>((i * 7919) % 200) / 200.0f;
    auto text = transcribe(model, data_dir, samples, "fr");
    ASSERT_TRUE(text.ok()) << text.error();
    // The test model was asked for a text with a leading space, which the transcription must not
    // keep.
    EXPECT_EQ(text.value(), "Bonjour.");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kalemba
