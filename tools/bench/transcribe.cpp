// Benchmark (prints figures, never fails a test run): the decoding half of
// stop_recording_and_transcribe on a 16 kHz utterance with a loaded model, alternating with
// whisper.cpp's own command-line tool on the same file and model; then the resampler's speed.
//
//   bench-transcribe MODEL WAV WHISPER_CLI RUNS
//
// Built and run by tools/bench/transcribe.sh.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "production/resample.h"
#include "production/speech_model.h"

namespace {

using Clock = std::chrono::steady_clock;
using kalemba::Result;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time (user and system, every thread) of this process or of its finished children, ms.
double cpu_ms(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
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

// One run of the command-line tool: its own figure for everything after loading the model
// (total time minus load time), in ms; negative when it could not be read.
double reference_run(const std::string& cli, const std::string& model, const std::string& wav) {
  const std::string command = "'" + cli + "' -m '" + model + "' -f '" + wav + "' -l fr -bo 1 -bs 1 -nfa 2>&1";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return -1;
  double total = -1, load = -1;
  char line[1024];
  while (std::fgets(line, sizeof line, out)) {
    double v;
    if (std::sscanf(line, "whisper_print_timings: total time = %lf ms", &v) == 1) total = v;
    if (std::sscanf(line, "whisper_print_timings: load time = %lf ms", &v) == 1) load = v;
  }
  if (pclose(out) != 0 || total < 0 || load < 0) return -1;
  return total - load;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s MODEL WAV WHISPER_CLI RUNS\n", argv[0]);
    return 2;
  }
  const std::filesystem::path model_file = std::filesystem::absolute(argv[1]);
  const std::string wav = argv[2], cli = argv[3];
  const int runs = std::max(1, std::atoi(argv[4]));

  // The model where the application looks for it, loaded once as the preload does.
  const auto data = model_file.parent_path() / "data";
  std::filesystem::create_directories(data / "resources" / "whisper");
  std::filesystem::copy_file(model_file, data / "resources" / "whisper" / "ggml-small.bin",
                             std::filesystem::copy_options::overwrite_existing);
  kalemba::DataDirSource data_dir = [data]() -> Result<std::filesystem::path> { return data; };
  kalemba::SpeechModel model;
  if (auto loaded = kalemba::ensure_model(model, data_dir); !loaded) {
    std::fprintf(stderr, "model: %s\n", loaded.error().c_str());
    return 1;
  }

  const std::vector<float> samples = read_wav(wav);
  std::printf("utterance: %zu samples (%.2f s at 16 kHz), %d runs each, alternating\n", samples.size(),
              samples.size() / 16000.0, runs);
  std::vector<double> ours, reference, ours_cpu, reference_cpu;
  std::string text;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    double cpu = cpu_ms(RUSAGE_SELF);
    auto result = kalemba::transcribe(model, data_dir, samples, "fr");
    ours.push_back(ms_since(start));
    ours_cpu.push_back(cpu_ms(RUSAGE_SELF) - cpu);
    if (!result) {
      std::fprintf(stderr, "transcription: %s\n", result.error().c_str());
      return 1;
    }
    text = result.value();
    cpu = cpu_ms(RUSAGE_CHILDREN);
    double r = reference_run(cli, model_file.string(), wav);
    reference_cpu.push_back(cpu_ms(RUSAGE_CHILDREN) - cpu);
    if (r < 0) {
      std::fprintf(stderr, "whisper-cli did not run or print its timings\n");
      return 1;
    }
    reference.push_back(r);
  }
  const double a = median(ours), b = median(reference);
  std::printf("transcript: \"%s\"\n", text.c_str());
  std::printf("stop_recording_and_transcribe decoding: median %.1f ms (min %.1f, max %.1f)\n", a,
              *std::min_element(ours.begin(), ours.end()), *std::max_element(ours.begin(), ours.end()));
  std::printf("whisper-cli after loading:              median %.1f ms (min %.1f, max %.1f)\n", b,
              *std::min_element(reference.begin(), reference.end()),
              *std::max_element(reference.begin(), reference.end()));
  std::printf("ratio ours / whisper-cli: %.2f\n", b > 0 ? a / b : 0.0);
  std::printf("processor time, median: ours %.1f ms, whisper-cli %.1f ms (its whole run, model loading included)\n",
              median(ours_cpu), median(reference_cpu));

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
