// Runs one download_resource in a process of its own, so that the soak and the benchmark can
// kill it at any moment, race two of them and measure it. Prints "ok" or the error text on
// standard output; exits 0 on success, 1 on a download failure, 2 on bad arguments.
//
//   kalemba_download_driver --data DIR --server URL --key KEY --url PATH --size N --sha256 HEX
//                           [--version V] [--read-timeout-ms MS] [--file-size-limit BYTES]
//                           [--free-space BYTES]
//
// --file-size-limit makes writes past that length fail (RLIMIT_FSIZE), as a disk that fills
// up mid-download would (Linux only: refused as a bad argument where the system has no such
// limit); --free-space replaces what the file system says is free.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "resources/download.h"

namespace {

int usage(const std::string& why) {
  std::cerr << "kalemba_download_driver: " << why << "\n"
            << "usage: kalemba_download_driver --data DIR --server URL --key KEY --url PATH --size N --sha256 HEX\n"
               "       [--version V] [--read-timeout-ms MS] [--file-size-limit BYTES] [--free-space BYTES]\n";
  return 2;
}

bool number(const std::string& text, std::uint64_t& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::stoull(text);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = kalemba::tools::utf8_arguments(argc, argv);
  std::map<std::string, std::string> args;
  for (std::size_t i = 1; i < arguments.size(); i += 2) {
    const std::string& name = arguments[i];
    if (name.rfind("--", 0) != 0 || i + 1 >= arguments.size()) return usage("bad argument " + name);
    args[name.substr(2)] = arguments[i + 1];
  }
  for (const char* required : {"data", "server", "key", "url", "size", "sha256"})
    if (!args.count(required)) return usage(std::string("missing --") + required);

  kalemba::CatalogEntry entry;
  std::uint64_t value = 0;
  if (!number(args["size"], entry.size)) return usage("--size is not a number");
  entry.sha256 = args["sha256"];
  entry.url = args["url"];
  if (args.count("version")) {
    if (!number(args["version"], value)) return usage("--version is not a number");
    entry.version = static_cast<std::uint32_t>(value);
  }

  kalemba::ActiveDownloads downloads;
  kalemba::ResourceContext context;
  const std::filesystem::path data = kalemba::tools::path_of_utf8(args["data"]);
  context.data_dir = [data] { return kalemba::Result<std::filesystem::path>(data); };
  context.server_url = args["server"];
  context.downloads = &downloads;
  if (args.count("read-timeout-ms")) {
    if (!number(args["read-timeout-ms"], value)) return usage("--read-timeout-ms is not a number");
    context.http.read_timeout = std::chrono::milliseconds(value);
  }
  if (args.count("free-space")) {
    if (!number(args["free-space"], value)) return usage("--free-space is not a number");
    context.free_space = [value](const std::filesystem::path&) { return kalemba::Result<std::uint64_t>(value); };
  }
  if (args.count("file-size-limit")) {
    if (!number(args["file-size-limit"], value)) return usage("--file-size-limit is not a number");
    if (auto refused = kalemba::tools::limit_file_size(value); !refused.empty()) return usage(refused);
  }

  auto done = kalemba::download_resource(context, args["key"], entry, nullptr);
  std::cout << (done.ok() ? std::string("ok") : done.error()) << std::endl;
  return done.ok() ? 0 : 1;
}
