// Benchmark (prints figures, never fails a test run): the transcription of
// stop_recording_and_transcribe against whisper.cpp's own command-line tool, like with like:
// both started afresh as processes that load the model and decode one utterance, and both warm
// (the same process decoding the utterance several times, the cost of each decode after the
// first); then the resampler's speed.
//
//   bench-transcribe decode MODEL WAV [WAV...]        the application's side: load, decode each
//   bench-transcribe compare WHISPER_CLI MODEL WAV RUNS WARM
//
// Built with the application's own libraries and flags and run by tools/bench/transcribe.sh.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "production/resample.h"
#include "production/speech_model.h"

extern char** environ;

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
    std::fprintf(stderr, "%s: not a WAV file\n", path.c_str());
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
  std::fprintf(stderr, "%s: no data chunk\n", path.c_str());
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
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const auto start = Clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  const double ms = ms_since(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// The transcript a program prints: its first non-empty line, without whisper-cli's timestamps.
std::string transcript_of(const std::vector<std::string>& args) {
  std::string command;
  for (const auto& a : args) command += "'" + a + "' ";
  FILE* out = popen((command + "2>/dev/null").c_str(), "r");
  if (!out) return {};
  std::string text;
  char line[1024];
  while (text.empty() && std::fgets(line, sizeof line, out)) {
    text = line;
    if (!text.empty() && text[0] == '[' && text.find(']') != std::string::npos) text.erase(0, text.find(']') + 1);
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    text.erase(0, start == std::string::npos ? text.size() : start);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  }
  pclose(out);
  return text;
}

void print_ratio(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / theirs[i]);
  const Spread a = spread(ours), b = spread(theirs), r = spread(ratios);
  std::printf("%s\n", what);
  std::printf("  ours        median %8.1f ms  (min %.1f, max %.1f)\n", a.median, a.min, a.max);
  std::printf("  whisper-cli median %8.1f ms  (min %.1f, max %.1f)\n", b.median, b.min, b.max);
  std::printf("  ratio ours / whisper-cli per round: min %.2f, median %.2f, max %.2f; of the best times %.2f\n",
              r.min, r.median, r.max, a.min / b.min);
}

int compare(const std::string& cli, const std::filesystem::path& model_file, const std::string& wav, int runs,
            int warm) {
  // The model where the application looks for it.
  const auto data = model_file.parent_path() / "data";
  std::filesystem::create_directories(data / "resources" / "whisper");
  std::filesystem::copy_file(model_file, data / "resources" / "whisper" / "ggml-small.bin",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

  // The same command shapes on both sides: one file, or the same file `warm` times in a row.
  auto ours = [&](int files) {
    std::vector<std::string> a = {self, "decode", model_file.string()};
    for (int i = 0; i < files; ++i) a.push_back(wav);
    return a;
  };
  auto theirs = [&](int files) {
    std::vector<std::string> a = {cli, "-m", model_file.string(), "-l", "fr", "-bo", "1", "-bs", "1", "-nfa", "-np"};
    for (int i = 0; i < files; ++i) a.insert(a.end(), {"-f", wav});
    return a;
  };

  std::printf("utterance: %.2f s at 16 kHz; %d rounds, the two programs alternating\n",
              read_wav(wav).size() / 16000.0, runs);
  std::printf("transcript: ours \"%s\", whisper-cli \"%s\"\n", transcript_of(ours(1)).c_str(),
              transcript_of(theirs(1)).c_str());
  std::vector<double> fresh_ours, fresh_theirs, warm_ours, warm_theirs;
  for (int i = 0; i < runs; ++i) {
    const double o1 = timed_run(ours(1)), t1 = timed_run(theirs(1));
    const double on = timed_run(ours(warm)), tn = timed_run(theirs(warm));
    if (o1 < 0 || t1 < 0 || on < 0 || tn < 0) {
      std::fprintf(stderr, "a run failed: %s\n", o1 < 0 || on < 0 ? "ours" : "whisper-cli");
      return 1;
    }
    fresh_ours.push_back(o1);
    fresh_theirs.push_back(t1);
    // One decode more in an already loaded, already warm process. On a busy machine the
    // difference of two runs can come out at nothing or less; such a round says nothing.
    if (on > o1 && tn > t1) {
      warm_ours.push_back((on - o1) / (warm - 1));
      warm_theirs.push_back((tn - t1) / (warm - 1));
    }
  }
  print_ratio("fresh process (start, load the model, decode once, exit):", fresh_ours, fresh_theirs);
  char warm_title[160];
  std::snprintf(warm_title, sizeof warm_title,
                "warm (each further decode in a process that has loaded the model: (T%d - T1) / %d), %zu of %d rounds:",
                warm, warm - 1, warm_ours.size(), runs);
  if (warm_ours.empty()) {
    std::printf("%s none usable\n", warm_title);
  } else {
    print_ratio(warm_title, warm_ours, warm_theirs);
  }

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

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "decode" && argc >= 4) return decode(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (mode == "compare" && argc == 7) {
    const int runs = std::max(1, std::atoi(argv[5])), warm = std::max(2, std::atoi(argv[6]));
    return compare(argv[2], std::filesystem::absolute(argv[3]), std::filesystem::absolute(argv[4]).string(), runs,
                   warm);
  }
  std::fprintf(stderr, "usage: %s decode MODEL WAV [WAV...]\n       %s compare WHISPER_CLI MODEL WAV RUNS WARM\n",
               argv[0], argv[0]);
  return 2;
}
