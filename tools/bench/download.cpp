// The download benchmark: download_resource (through kalemba_download_driver, one process per
// download) beside curl from nginx on loopback, for a 64 MiB and a 512 MiB file and for
// resuming the 512 MiB file from a 400 MiB partial file. The references are
//   curl -s URL | tee FILE | sha256sum      (fetch, write and hash in one pass, like the driver)
//   curl -s -o FILE URL                     (fetch and write only)
// and, for the resume, curl -s -C - -o FILE URL followed by sha256sum FILE (the driver hashes
// the 400 MiB already present too). Wall time is the best of --repeat runs; peak memory is the
// largest resident set of the process or pipeline (wait4). The driver also flushes the file to
// disk before installing it (fsync), which curl does not: a cost of durability the ratio includes.
// The Windows build runs under Wine beside the same Linux curl and nginx: its driver's time then
// includes starting a Windows process under Wine, and its peak is the driver's peak working set.
//
//   kalemba_download_bench [--repeat N] [--driver PATH] [--sizes 64,512] [--resume-mib 400]
#include "resources/test_servers.h"  // first: on Windows, winsock2.h before windows.h

#include <algorithm>
#include <cstring>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../soak/child_process.h"
#include "../soak/unix_program.h"
#include "resources/sha256.h"

namespace {

using namespace kalemba::testing_support;
namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1024 * 1024;

using kalemba::tools::Measure;

// The best time of `repeat` runs (the least disturbed by the rest of the machine) and the
// largest peak memory seen; `prepare` runs untimed before each.
// `run` is run_measured for the driver, run_unix_program for curl and the shell.
template <class Run, class Prepare>
Measure best_of(int repeat, Run run, const std::vector<std::string>& args, Prepare prepare) {
  Measure best;
  best.seconds = 1e300;
  for (int i = 0; i < repeat; ++i) {
    prepare();
    Measure m = run(args);
    if (m.status != 0) {
      std::cerr << "failed (" << m.status << "): " << args[0] << " " << (args.size() > 2 ? args[2] : "") << "\n";
      std::exit(1);
    }
    best.seconds = std::min(best.seconds, m.seconds);
    best.peak_kib = std::max(best.peak_kib, m.peak_kib);
  }
  return best;
}

// Pseudo-random bytes written in 1 MiB pieces, hashed on the way.
std::string write_random_file(const fs::path& path, std::uint64_t bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary);
  kalemba::Sha256 digest;
  std::uint64_t x = 0x9e3779b97f4a7c15ull;
  std::string piece(kMiB, '\0');
  for (std::uint64_t done = 0; done < bytes; done += kMiB) {
    for (std::size_t i = 0; i < piece.size(); i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(&piece[i], &x, 8);
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kMiB, bytes - done));
    f.write(piece.data(), static_cast<std::streamsize>(n));
    digest.update(std::string_view(piece.data(), n));
  }
  return digest.hex();
}

void copy_prefix(const fs::path& from, const fs::path& to, std::uint64_t bytes) {
  fs::create_directories(to.parent_path());
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  std::string piece(kMiB, '\0');
  for (std::uint64_t done = 0; done < bytes;) {
    in.read(piece.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(kMiB, bytes - done)));
    const auto n = in.gcount();
    if (n <= 0) break;
    out.write(piece.data(), n);
    done += static_cast<std::uint64_t>(n);
  }
}

std::string file_digest(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  kalemba::Sha256 digest;
  std::string piece(kMiB, '\0');
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
    digest.update(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())));
  return digest.hex();
}

std::string figure(double seconds, std::uint64_t bytes) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(3) << seconds << " s (" << std::setprecision(0)
    << static_cast<double>(bytes) / kMiB / seconds << " MiB/s)";
  return s.str();
}

std::string ratio(double a, double b) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(2) << a / b << "x";
  return s.str();
}

void line(const std::string& name, const Measure& m, std::uint64_t bytes, const Measure& reference) {
  std::cout << "  " << std::left << std::setw(40) << name << figure(m.seconds, bytes) << ", peak " << m.peak_kib / 1024
            << " MiB; time ratio " << ratio(m.seconds, reference.seconds) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  std::vector<std::uint64_t> sizes_mib = {64, 512};
  std::uint64_t resume_mib = 400;
  std::string driver = kalemba::tools::utf8_of(kalemba::tools::program_beside_this("kalemba_download_driver"));
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--repeat") repeat = std::stoi(value);
    else if (name == "--driver") driver = value;
    else if (name == "--resume-mib") resume_mib = std::stoull(value);
    else if (name == "--sizes") {
      sizes_mib.clear();
      std::istringstream in(value);
      for (std::string n; std::getline(in, n, ',');) sizes_mib.push_back(std::stoull(n));
    } else {
      std::cerr << "usage: kalemba_download_bench [--repeat N] [--driver PATH] [--sizes 64,512] [--resume-mib 400]\n";
      return 2;
    }
  }

  Nginx nginx("");
  TempDir work;
  const fs::path www = work.path() / "www-copy";
  std::cout << "download benchmark: nginx on loopback, best of " << repeat << " runs\n";

  for (std::uint64_t mib : sizes_mib) {
    const std::uint64_t bytes = mib * kMiB;
    const std::string name = "bench-" + std::to_string(mib) + ".bin";
    const fs::path source = www / name;
    const std::string sha = write_random_file(source, bytes);
    const std::string url = nginx.url() + "/api/resources/" + name;
    const fs::path data = work.path() / "data";
    const fs::path out = work.path() / "curl.out";
    const std::string curl_out = unix_path(out).string();  // as curl, a program of the build machine, names it
    const std::vector<std::string> download = {driver,  "--data",   kalemba::tools::utf8_of(data),  "--server", nginx.url(),
                                               "--key", "bench/" + name, "--url", "/api/resources/" + name,
                                               "--size", std::to_string(bytes), "--sha256", sha};
    // nginx serves the file through a hard link: no second copy on the disk.
    const fs::path root_file = nginx.document_root() / "api" / "resources" / name;
    fs::create_directories(root_file.parent_path());
    fs::create_hard_link(source, root_file);

    auto clear = [&] {
      std::error_code ec;
      fs::remove_all(data, ec);
      fs::remove(out, ec);
    };
    auto run_driver = [](const std::vector<std::string>& args) { return kalemba::tools::run_measured(args); };
    auto run_curl = [](const std::vector<std::string>& args) { return kalemba::tools::run_unix_program(args); };
    Measure tee = best_of(repeat, run_curl,
                          {"/bin/sh", "-c", "curl -s \"$0\" | tee \"$1\" | sha256sum", url, curl_out}, clear);
    Measure plain = best_of(repeat, run_curl, {"/usr/bin/curl", "-s", "-o", curl_out, url}, clear);
    Measure ours = best_of(repeat, run_driver, download, clear);
    if (file_digest(data / "resources" / "bench" / name) != sha) {
      std::cerr << "the driver installed wrong bytes\n";
      return 1;
    }
    std::cout << mib << " MiB, fresh download:\n";
    line("curl -s URL | tee FILE | sha256sum", tee, bytes, tee);
    line("curl -s -o FILE URL", plain, bytes, tee);
    line("download_resource", ours, bytes, tee);
    std::cout << "  download_resource / tee+sha256sum: " << ratio(ours.seconds, tee.seconds)
              << ", / curl -o: " << ratio(ours.seconds, plain.seconds) << "; peak memory "
              << ours.peak_kib / 1024 << " MiB vs " << tee.peak_kib / 1024 << " MiB and " << plain.peak_kib / 1024
              << " MiB\n";

    // Hashing the installed file once more, as a check of the file's own bytes before the
    // rename would: its cost beside the download.
    {
      const auto start = std::chrono::steady_clock::now();
      const std::string again = file_digest(data / "resources" / "bench" / name);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::cout << "  a second SHA-256 pass over the file (page cache): " << figure(seconds, bytes) << ", "
                << ratio(seconds, ours.seconds) << " of the download" << (again == sha ? "" : " (digest differs!)")
                << "\n";
    }

    if (mib * kMiB > resume_mib * kMiB && resume_mib > 0) {
      const std::uint64_t present = resume_mib * kMiB;
      const fs::path partial = data / "resources" / "bench" / (name + ".part");
      auto seed_partial = [&] {
        clear();
        copy_prefix(source, partial, present);
      };
      auto seed_curl = [&] {
        clear();
        copy_prefix(source, out, present);
      };
      Measure curl_resume =
          best_of(repeat, run_curl,
                  {"/bin/sh", "-c", "curl -s -C - -o \"$1\" \"$0\" && sha256sum \"$1\"", url, curl_out}, seed_curl);
      Measure ours_resume = best_of(repeat, run_driver, download, seed_partial);
      std::cout << mib << " MiB, resuming from " << resume_mib << " MiB already present:\n";
      line("curl -s -C - -o FILE URL && sha256sum", curl_resume, bytes, curl_resume);
      line("download_resource", ours_resume, bytes, curl_resume);
      std::cout << "  download_resource / curl resume+sha256sum: " << ratio(ours_resume.seconds, curl_resume.seconds)
                << "; peak memory " << ours_resume.peak_kib / 1024 << " MiB vs " << curl_resume.peak_kib / 1024
                << " MiB\n";
    }
    clear();
    fs::remove(root_file);
    fs::remove(source);
  }
  return 0;
}
