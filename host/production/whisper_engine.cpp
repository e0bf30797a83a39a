#include "whisper_engine.h"

#include <whisper.h>

#include <climits>
#include <exception>
#include <mutex>
#include <string_view>

#include "model_file.h"
#include "transcript.h"

namespace kalemba {

class LoadedModel {
 public:
  explicit LoadedModel(whisper_context* context) : context_(context) {}
  LoadedModel(const LoadedModel&) = delete;
  LoadedModel& operator=(const LoadedModel&) = delete;
  ~LoadedModel() { whisper_free(context_); }
  whisper_context* get() const { return context_; }

 private:
  whisper_context* context_;
};

namespace {

// The library's log goes nowhere, except that what it reports on the calling thread during
// one of our calls serves that call: its first error describes a failure.
struct CallLog {
  std::string first_error;
  bool no_weights = false;  // the loader found no tensor at all and went on anyway
};
thread_local CallLog* current_call = nullptr;

void on_library_log(ggml_log_level level, const char* text, void*) {
  if (!current_call || !text) return;
  std::string_view line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
  if (level == GGML_LOG_LEVEL_ERROR && current_call->first_error.empty()) current_call->first_error.assign(line);
  if (level == GGML_LOG_LEVEL_WARN && line.find("no tensors loaded") != std::string_view::npos)
    current_call->no_weights = true;
}

void silence_library_log() {
  static std::once_flag once;
  std::call_once(once, [] { whisper_log_set(on_library_log, nullptr); });
}

// Listens to the library's log for the duration of one call on this thread.
class LibraryLog {
 public:
  LibraryLog() : outer_(current_call) {
    silence_library_log();
    current_call = &log_;
  }
  LibraryLog(const LibraryLog&) = delete;
  LibraryLog& operator=(const LibraryLog&) = delete;
  ~LibraryLog() { current_call = outer_; }
  std::string error_or(const char* fallback) const { return log_.first_error.empty() ? fallback : log_.first_error; }
  bool no_weights() const { return log_.no_weights; }

 private:
  CallLog log_;
  CallLog* outer_;
};

// One decoding state, freed with the library's own function on every path.
class DecodingState {
 public:
  explicit DecodingState(whisper_state* state) : state_(state) {}
  DecodingState(const DecodingState&) = delete;
  DecodingState& operator=(const DecodingState&) = delete;
  ~DecodingState() {
    if (state_) whisper_free_state(state_);
  }
  whisper_state* get() const { return state_; }
  // For the one failure after which the library has freed the state itself.
  void forget() { state_ = nullptr; }

 private:
  whisper_state* state_;
};

// Whether the path reads as Unicode text: always on Windows unless its UTF-16 is broken, and on
// Linux when its bytes are UTF-8.
bool is_unicode_path(const std::filesystem::path& path) {
  try {
    const auto u8 = path.u8string();
    return is_valid_utf8(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
  } catch (...) {
    return false;
  }
}

// whisper_full_with_state's return codes in this version of the library.
std::string decoding_failure(int code) {
  switch (code) {
    case -2: return "failed to compute the log-mel spectrogram";
    case -3: return "failed to detect the language";
    case -4: return "too many decoders requested";
    case -5: return "the audio context is larger than the model allows";
    case -6: return "the encoder failed";
    case -7: return "failed to allocate the decoder's cache";
    case -8:
    case -9: return "the decoder failed";
    default: return "decoding failed with code " + std::to_string(code);
  }
}

// When it cannot grow the decoder's cache the library frees the state itself before answering
// this code (it needs to only with several decoders; greedy decoding with best_of 1 has one).
constexpr int kStateFreedByLibrary = -7;

}  // namespace

Result<std::shared_ptr<LoadedModel>> load_model_file(const std::filesystem::path& path) {
  if (!is_unicode_path(path)) return error("model_load: invalid path");

  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = false;
  params.flash_attn = false;
  params.gpu_device = 0;
  params.dtw_token_timestamps = false;
  params.dtw_aheads_preset = WHISPER_AHEADS_NONE;
  params.dtw_n_top = -1;
  params.dtw_aheads.n_heads = 0;
  params.dtw_aheads.heads = nullptr;
  params.dtw_mem_size = 128u * 1024 * 1024;

  LibraryLog library;
  whisper_context* context = open_model_file(path, params);
  if (!context) return error("model_load", library.error_or("the library could not load the model file"));
  auto model = std::make_shared<LoadedModel>(context);
  // A file cut off before its first tensor "loads" as an empty model, which the library keeps
  // for its own tests and which cannot decode anything.
  if (library.no_weights()) return error("model_load", "the file holds no weights (cut short, or not a model)");
  return model;
}

Result<std::string> recognise(LoadedModel& model, const std::vector<float>& samples, const std::string& lang) {
  if (lang.find('\0') != std::string::npos)
    return error("recognition", "the language code holds a NUL character");

  LibraryLog library;
  whisper_state* created = nullptr;
  try {  // the library's C++ inside can throw through its C interface
    created = whisper_init_state(model.get());
  } catch (const std::exception& e) {
    return error("recognition", e.what());
  }
  DecodingState state(created);
  if (!state.get()) return error("recognition", library.error_or("no decoding state could be created"));

  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.greedy.best_of = 1;
  params.language = lang.c_str();
  params.single_segment = true;
  params.print_special = false;
  params.print_realtime = false;
  params.print_progress = false;
  params.print_timestamps = false;
  params.suppress_blank = true;

  if (samples.empty()) return error("recognition", "the recording holds no samples");
  if (samples.size() > static_cast<std::size_t>(INT_MAX)) return error("recognition", "the recording is too long");
  int code;
  try {
    code = whisper_full_with_state(model.get(), state.get(), params, samples.data(), static_cast<int>(samples.size()));
  } catch (const std::exception& e) {
    return error("recognition", e.what());
  }
  if (code == kStateFreedByLibrary) state.forget();
  if (code != 0) return error("recognition", decoding_failure(code));

  const int count = whisper_full_n_segments_from_state(state.get());
  std::vector<const char*> segments;
  segments.reserve(count > 0 ? count : 0);
  for (int i = 0; i < count; ++i) segments.push_back(whisper_full_get_segment_text_from_state(state.get(), i));
  return join_segments(segments);
}

}  // namespace kalemba
