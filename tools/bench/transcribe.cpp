// Benchmark (prints figures, never fails a test run): the transcription of
// stop_recording_and_transcribe against whisper.cpp's own command-line tool, like with like:
// both started afresh as processes that load the model and decode one utterance, and both warm
// (the same process decoding the utterance several times, the cost of each decode after the
// first); then the resampler's speed. The "wine" mode times the Windows build of this program
// under Wine beside this (Linux) build the same way, with the same model, audio and number of
// decoding threads, once both have given the same transcript.
//
//   bench-transcribe decode MODEL WAV [WAV...]        the application's side: load, decode each
//   bench-transcribe threads                          the decoding threads the application uses
//   bench-transcribe compare WHISPER_CLI MODEL WAV RUNS WARM
//   bench-transcribe wine WINE WINDOWS_BUILD MODEL WAV RUNS WARM
//
// Built with the application's own libraries and flags and run by tools/bench/transcribe.sh.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../soak/child_process.h"
#include "production/resample.h"
#include "production/speech_model.h"
#include "whisper.h"

namespace {

using Clock = std::chrono::steady_clock;
using kalemba::Result;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
  double min, median, max;
};

Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

// 16-bit mono PCM WAV to floats, as the command-line tool reads it (s / 32768).
std::vector<float> read_wav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    std::fprintf(stderr, "%s: not a WAV file\n", path.string().c_str());
    std::exit(1);
  }
  auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    std::uint32_t size = u32(at + 4);
    if (bytes.compare(at, 4, "data") == 0) {
      std::size_t n = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
      std::vector<float> out(n);
      for (std::size_t i = 0; i < n; ++i) {
        std::int16_t s;
        std::memcpy(&s, bytes.data() + at + 8 + 2 * i, 2);
        out[i] = static_cast<float>(s) / 32768.0f;
      }
      return out;
    }
    at += 8 + size + (size & 1);
  }
  std::fprintf(stderr, "%s: no data chunk\n", path.string().c_str());
  std::exit(1);
}

// The application's side, as one process: the model loaded as the preload loads it (from the
// data folder), then each file decoded as stop_recording_and_transcribe decodes a recording.
int decode(const std::filesystem::path& model_file, const std::vector<std::string>& wavs) {
  const auto data = std::filesystem::path(model_file).parent_path() / "data";
  kalemba::DataDirSource data_dir = [data]() -> Result<std::filesystem::path> { return data; };
  kalemba::SpeechModel model;
  if (auto loaded = kalemba::ensure_model(model, data_dir); !loaded) {
    std::fprintf(stderr, "model: %s\n", loaded.error().c_str());
    return 1;
  }
  for (const auto& wav : wavs) {
    auto text = kalemba::transcribe(model, data_dir, read_wav(wav), "fr");
    if (!text) {
      std::fprintf(stderr, "transcription: %s\n", text.error().c_str());
      return 1;
    }
    std::printf("%s\n", text.value().c_str());
  }
  return 0;
}

// Runs a program to its end with its output discarded: wall-clock ms, or negative on failure.
double timed_run(const std::vector<std::string>& args) {
  try {
    const kalemba::tools::Measure m = kalemba::tools::run_measured(args, true);
    return m.status == 0 ? m.seconds * 1000.0 : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

// The transcript a program prints: its first non-empty line, without whisper-cli's timestamps.
std::string transcript_of(const std::vector<std::string>& args) {
  std::string output;
  try {
    kalemba::tools::Child child(args, true);
    output = child.finish().output;
  } catch (const std::exception&) {
    return {};
  }
  std::string text;
  for (std::size_t at = 0; text.empty() && at < output.size();) {
    const std::size_t end = std::min(output.find('\n', at), output.size());
    text = output.substr(at, end - at);
    at = end + 1;
    if (!text.empty() && text[0] == '[' && text.find(']') != std::string::npos) text.erase(0, text.find(']') + 1);
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    text.erase(0, start == std::string::npos ? text.size() : start);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  }
  return text;
}

// Two sides' times, round by round, and the ratio first / second.
struct Sides {
  const char* first;
  const char* second;
};

void print_ratio(const char* what, Sides names, const std::vector<double>& first, const std::vector<double>& second) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < first.size(); ++i) ratios.push_back(first[i] / second[i]);
  const Spread a = spread(first), b = spread(second), r = spread(ratios);
  const int width = static_cast<int>(std::max(std::strlen(names.first), std::strlen(names.second)));
  std::printf("%s\n", what);
  std::printf("  %-*s median %8.1f ms  (min %.1f, max %.1f)\n", width, names.first, a.median, a.min, a.max);
  std::printf("  %-*s median %8.1f ms  (min %.1f, max %.1f)\n", width, names.second, b.median, b.min, b.max);
  std::printf("  ratio %s / %s per round: min %.2f, median %.2f, max %.2f; of the best times %.2f\n", names.first,
              names.second, r.min, r.median, r.max, a.min / b.min);
}

// The model where the application looks for it, beside the model file (decode's data folder).
void place_model(const std::filesystem::path& model_file) {
  const auto data = model_file.parent_path() / "data";
  std::filesystem::create_directories(data / "resources" / "whisper");
  std::filesystem::copy_file(model_file, data / "resources" / "whisper" / "ggml-small.bin",
                             std::filesystem::copy_options::overwrite_existing);
}

// Both sides started afresh and warm, alternating, `runs` rounds: one process decoding the file
// once, and one decoding it `warm` times (the cost of a decode once loaded: (Tn - T1) / (n - 1)).
// `first(n)` and `second(n)` give the command lines for n decodes.
template <class First, class Second>
int time_rounds(Sides names, First first, Second second, int runs, int warm) {
  std::vector<double> fresh_first, fresh_second, warm_first, warm_second;
  for (int i = 0; i < runs; ++i) {
    const double a1 = timed_run(first(1)), b1 = timed_run(second(1));
    const double an = timed_run(first(warm)), bn = timed_run(second(warm));
    if (a1 < 0 || b1 < 0 || an < 0 || bn < 0) {
      std::fprintf(stderr, "a run failed: %s\n", a1 < 0 || an < 0 ? names.first : names.second);
      return 1;
    }
    fresh_first.push_back(a1);
    fresh_second.push_back(b1);
    // One decode more in an already loaded, already warm process. On a busy machine the
    // difference of two runs can come out at nothing or less; such a round says nothing.
    if (an > a1 && bn > b1) {
      warm_first.push_back((an - a1) / (warm - 1));
      warm_second.push_back((bn - b1) / (warm - 1));
    }
  }
  print_ratio("fresh process (start, load the model, decode once, exit):", names, fresh_first, fresh_second);
  char warm_title[160];
  std::snprintf(warm_title, sizeof warm_title,
                "warm (each further decode in a process that has loaded the model: (T%d - T1) / %d), %zu of %d rounds:",
                warm, warm - 1, warm_first.size(), runs);
  if (warm_first.empty()) {
    std::printf("%s none usable\n", warm_title);
  } else {
    print_ratio(warm_title, names, warm_first, warm_second);
  }
  return 0;
}

// This program decoding `wav` `files` times in a row in one process.
std::vector<std::string> decode_command(const std::string& self, const std::filesystem::path& model_file,
                                        const std::string& wav, int files) {
  std::vector<std::string> a = {self, "decode", model_file.string()};
  for (int i = 0; i < files; ++i) a.push_back(wav);
  return a;
}

int compare(const std::string& cli, const std::filesystem::path& model_file, const std::string& wav, int runs,
            int warm) {
  place_model(model_file);
  const std::string self = kalemba::tools::this_program().string();

  // The same command shapes on both sides: one file, or the same file `warm` times in a row.
  auto ours = [&](int files) { return decode_command(self, model_file, wav, files); };
  auto theirs = [&](int files) {
    std::vector<std::string> a = {cli, "-m", model_file.string(), "-l", "fr", "-bo", "1", "-bs", "1", "-nfa", "-np"};
    for (int i = 0; i < files; ++i) a.insert(a.end(), {"-f", wav});
    return a;
  };

  std::printf("utterance: %.2f s at 16 kHz; %d rounds, the two programs alternating\n",
              read_wav(wav).size() / 16000.0, runs);
  std::printf("transcript: ours \"%s\", whisper-cli \"%s\"\n", transcript_of(ours(1)).c_str(),
              transcript_of(theirs(1)).c_str());
  if (time_rounds(Sides{"ours", "whisper-cli"}, ours, theirs, runs, warm) != 0) return 1;

  // The resampler on the longest recording (12 s) from the usual microphone rates.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (std::uint32_t rate : {48000u, 44100u}) {
    std::vector<float> input(static_cast<std::size_t>(rate) * 12);
    for (auto& s : input) s = dist(rng);
    const int passes = 20;
    std::size_t produced = 0;
    auto start = Clock::now();
    for (int p = 0; p < passes; ++p) produced += kalemba::resample_to_16k(input, rate).size();
    const double seconds = ms_since(start) / 1000.0;
    std::printf("resampler %u Hz -> 16 kHz: %.1f M input samples/s (%.1f M output samples/s), 12 s in %.2f ms\n",
                rate, passes * static_cast<double>(input.size()) / seconds / 1e6, produced / seconds / 1e6,
                seconds * 1000.0 / passes);
  }
  return 0;
}

// The decoding threads a transcription uses: the library's default, which the application keeps.
int decoding_threads() { return whisper_full_default_params(WHISPER_SAMPLING_GREEDY).n_threads; }

// A Linux path as a Windows program under Wine names it (Wine's Z: drive is the Linux root).
std::string windows_name(const std::filesystem::path& p) {
  std::string name = "Z:" + std::filesystem::absolute(p).string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// The Windows build under Wine beside this Linux build: the same model file, the same audio
// and the same number of decoding threads; the figures and the ratio Windows / Linux, once
// both have given the same transcript.
int compare_wine(const std::string& wine, const std::string& windows_build, const std::filesystem::path& model_file,
                 const std::string& wav, int runs, int warm) {
  place_model(model_file);
  const std::string self = kalemba::tools::this_program().string();
  auto linux_side = [&](int files) { return decode_command(self, model_file, wav, files); };
  auto windows_side = [&](int files) {
    std::vector<std::string> a = {wine, windows_build, "decode", windows_name(model_file)};
    for (int i = 0; i < files; ++i) a.push_back(windows_name(wav));
    return a;
  };

  std::printf("utterance: %.2f s at 16 kHz; %d rounds, the two builds alternating\n", read_wav(wav).size() / 16000.0,
              runs);
  const std::string windows_threads = transcript_of({wine, windows_build, "threads"});
  std::printf("decoding threads: Linux %d, Windows under Wine %s\n", decoding_threads(),
              windows_threads.empty() ? "(no answer)" : windows_threads.c_str());
  if (windows_threads.empty()) {
    std::fprintf(stderr, "the Windows build did not run under %s\n", wine.c_str());
    return 1;
  }
  if (windows_threads != std::to_string(decoding_threads())) {
    std::fprintf(stderr, "the two builds would not decode with the same number of threads\n");
    return 1;
  }
  const std::string linux_text = transcript_of(linux_side(1)), windows_text = transcript_of(windows_side(1));
  std::printf("transcript: Linux \"%s\", Windows under Wine \"%s\"\n", linux_text.c_str(), windows_text.c_str());
  if (linux_text.empty() || linux_text != windows_text) {
    std::fprintf(stderr, "the two builds do not give the same transcript\n");
    return 1;
  }
  return time_rounds(Sides{"Windows under Wine", "Linux"}, windows_side, linux_side, runs, warm);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "decode" && argc >= 4) return decode(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (mode == "threads" && argc == 2) {
    std::printf("%d\n", decoding_threads());
    return 0;
  }
  if (mode == "compare" && argc == 7) {
    const int runs = std::max(1, std::atoi(argv[5])), warm = std::max(2, std::atoi(argv[6]));
    return compare(argv[2], std::filesystem::absolute(argv[3]), std::filesystem::absolute(argv[4]).string(), runs,
                   warm);
  }
  if (mode == "wine" && argc == 8) {
    const int runs = std::max(1, std::atoi(argv[6])), warm = std::max(2, std::atoi(argv[7]));
    return compare_wine(argv[2], argv[3], std::filesystem::absolute(argv[4]), std::filesystem::absolute(argv[5]).string(),
                        runs, warm);
  }
  std::fprintf(stderr,
               "usage: %s decode MODEL WAV [WAV...]\n       %s threads\n"
               "       %s compare WHISPER_CLI MODEL WAV RUNS WARM\n       %s wine WINE WINDOWS_BUILD MODEL WAV RUNS WARM\n",
               argv[0], argv[0], argv[0], argv[0]);
  return 2;
}
