// The speech model on Linux, where a path is bytes rather than text.
#include <gtest/gtest.h>

#include <unistd.h>

#include "speech_model.h"
#include "test_models.h"

namespace kalemba {
namespace {

TEST(SpeechModelOnLinux, PathThatIsNotUnicodeIsRefused) {
  const auto dir = std::filesystem::temp_directory_path() / ("kalemba-speech-" + std::to_string(::getpid()) + "-bytes");
  const auto odd = dir / "caf\xe9";
  std::filesystem::create_directories(odd / "resources" / "whisper");
  std::filesystem::copy_file(test_model(" Bonjour."), odd / "resources" / "whisper" / "ggml-small.bin");
  {
    SpeechModel model;
    auto got = ensure_model(model, [odd]() -> Result<std::filesystem::path> { return odd; });
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "model_load: invalid path");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kalemba
