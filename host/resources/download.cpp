#include "download.h"

#include <system_error>
#include <utility>

#include "blocking.h"
#include "file_io.h"
#include "install_record.h"
#include "sha256.h"

namespace kalemba {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUrlPrefix = "/api/resources/";
constexpr std::size_t kHashPiece = 1048576;

// Holds the key in ActiveDownloads until `end` (or the end of the scope, on any path).
class Registration {
 public:
  Registration(ActiveDownloads& downloads, std::string key) : downloads_(&downloads), key_(std::move(key)) {}
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration() { end(); }
  void end() {
    if (!downloads_) return;
    (void)downloads_->with([this](std::set<std::string>& keys) { keys.erase(key_); });
    downloads_ = nullptr;
  }

 private:
  ActiveDownloads* downloads_;
  std::string key_;
};

struct Hashed {
  Sha256 digest;
  std::uint64_t length = 0;
};

// Feeds every byte of an existing partial file to a fresh digest.
Result<Hashed> hash_file(const fs::path& path) {
  auto file = open_file(path, "rb");
  if (!file) return std::move(file).take_error();
  Hashed out;
  std::string buffer(kHashPiece, '\0');
  for (;;) {
    std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file.value().get());
    if (n > 0) {
      out.digest.update(std::string_view(buffer.data(), n));
      out.length += n;
    }
    if (n < buffer.size()) break;
  }
  if (std::ferror(file.value().get())) return error("disk", "cannot read " + path.filename().string());
  return out;
}

// Places the application's own copy of the speech model as the partial file when its length
// is the expected one; it is verified like downloaded bytes. Any failure leaves the normal path.
void seed_model_from_bundle(const ResourceContext& context, const fs::path& partial, std::uint64_t size) {
  if (!context.bundled_dir) return;
  const fs::path copy = *context.bundled_dir / "resources" / "whisper" / "ggml-small.bin";
  (void)run_blocking<Unit>([&]() -> Result<Unit> {
    std::error_code ec;
    if (!fs::is_regular_file(copy, ec) || fs::file_size(copy, ec) != size || ec) return Unit{};
    fs::copy_file(copy, partial, fs::copy_options::overwrite_existing, ec);
    return Unit{};
  });
}

// One GET of the rest of the file, appended to (206) or replacing (200) the partial file.
Status transfer(const ResourceContext& context, const CatalogEntry& entry, const fs::path& partial,
                std::uint64_t& offset, Sha256& digest, const ProgressSink& progress) {
  auto client = HttpClient::create(context.http);
  if (!client) return std::move(client).take_error();
  std::vector<std::string> headers;
  if (offset > 0) headers.push_back("Range: bytes=" + std::to_string(offset) + "-");

  auto report = [&](std::uint64_t downloaded) {
    if (progress) progress(downloaded, entry.size);
  };
  FileHandle file;
  std::optional<Error> failure;  // why the sink stopped the transfer, when it was a failure
  std::uint64_t last_reported = 0;

  ResponseSink sink;
  sink.on_status = [&](long status) {
    if (status == 200) {  // the whole file again: start over rather than append
      offset = 0;
      digest = Sha256();
    } else if (status != 206) {
      failure = error("network", "HTTP " + std::to_string(status));
      return false;
    }
    auto opened = open_file(partial, status == 206 ? "ab" : "wb");
    if (!opened) {
      failure = std::move(opened).take_error();
      return false;
    }
    file = std::move(opened).value();
    report(offset);
    last_reported = 0;
    return true;
  };
  sink.on_chunk = [&](std::string_view chunk) {
    if (auto written = write_all(file.get(), chunk); !written) {
      failure = std::move(written).take_error();
      return false;
    }
    digest.update(chunk);
    offset += chunk.size();
    if (offset > entry.size) return false;  // longer than announced: the rest is not read
    if (offset == entry.size || offset - last_reported >= kProgressStep) {
      last_reported = offset;
      report(offset);
    }
    return true;
  };

  auto sent = client.value().get(context.server_url + entry.url, headers, sink);
  if (failure) return *failure;  // the partial file stays as written so far
  if (!sent) return std::move(sent).take_error();
  if (file) return close_file(std::move(file));
  return ok_status();
}

Status fetch_verify_install(const ResourceContext& context, const std::string& key,
                            const CatalogEntry& entry, const fs::path& target, const ProgressSink& progress) {
  const fs::path folder = target.parent_path();
  if (folder.empty()) return error("invalid_key");
  auto made = run_blocking<Unit>([&]() -> Result<Unit> {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return error("disk", ec.message());
    return Unit{};
  });
  if (!made) return std::move(made).take_error();

  fs::path partial = target;
  partial += ".part";

  if (key == kSpeechModelKey) seed_model_from_bundle(context, partial, entry.size);

  std::uint64_t offset = 0;
  Sha256 digest;
  std::error_code ec;
  const std::uint64_t present = fs::file_size(partial, ec);
  if (!ec && present > entry.size) {
    (void)run_blocking<Unit>([&]() -> Result<Unit> {  // left by a larger version: start over
      std::error_code ignored;
      fs::remove(partial, ignored);
      return Unit{};
    });
  } else if (!ec && present > 0) {
    auto hashed = run_blocking<Hashed>([&]() -> Result<Hashed> { return hash_file(partial); });
    if (!hashed) return std::move(hashed).take_error();
    digest = std::move(hashed.value().digest);
    offset = hashed.value().length;
  }

  if (offset < entry.size) {
    if (auto sent = transfer(context, entry, partial, offset, digest, progress); !sent) return sent;
  } else if (entry.size == 0) {
    // An empty resource has nothing to fetch, but its file must still exist to be moved.
    auto touched = run_blocking<Unit>([&]() -> Result<Unit> {
      auto f = open_file(partial, "ab");
      if (!f) return std::move(f).take_error();
      return close_file(std::move(f).value());
    });
    if (!touched) return std::move(touched).take_error();
  }

  if (offset < entry.size) return error("network: incomplete");

  const std::string actual = digest.hex();
  if (offset != entry.size || actual != entry.sha256) {
    (void)run_blocking<Unit>([&]() -> Result<Unit> {
      std::error_code ignored;
      fs::remove(partial, ignored);
      return Unit{};
    });
    return error("resource_corrupt");
  }
  auto moved = run_blocking<Unit>([&]() -> Result<Unit> {
    std::error_code rename_error;
    fs::rename(partial, target, rename_error);
    if (rename_error) return error("disk", rename_error.message());
    return Unit{};
  });
  if (!moved) return std::move(moved).take_error();
  return ok_status();
}

}  // namespace

Status download_resource(const ResourceContext& context, const std::string& key, const CatalogEntry& entry,
                         const ProgressSink& progress) {
  if (entry.url.size() < kUrlPrefix.size() || entry.url.compare(0, kUrlPrefix.size(), kUrlPrefix) != 0)
    return error("invalid_url");
  if (!is_valid_key(key)) return error("invalid_key");
  auto root = resources_root(context.data_dir);
  if (!root) return std::move(root).take_error();
  auto target = key_path(root.value(), key);
  if (!target) return std::move(target).take_error();

  if (!context.downloads) return error("state_locked");
  auto inserted = context.downloads->with([&](std::set<std::string>& keys) { return keys.insert(key).second; });
  if (!inserted) return std::move(inserted).take_error();
  if (!inserted.value()) return error("download_active");

  Registration registration(*context.downloads, key);
  Status installed = fetch_verify_install(context, key, entry, target.value(), progress);
  registration.end();
  if (!installed) return installed;

  auto recorded = update_install_record(root.value(), [&](InstallRecord& record) {
    record[key] = Installed{entry.version, entry.sha256};
  });
  if (!recorded) return recorded;

  if (key == kSpeechModelKey && context.model_installed) context.model_installed();
  return ok_status();
}

Result<std::string> read_resource(const ResourceContext& context, const std::string& key) {
  auto path = resource_file(context.data_dir, key);
  if (!path) return std::move(path).take_error();
  auto bytes = read_whole_file(path.value());
  if (!bytes) return error("not_installed");
  return std::move(*bytes);
}

}  // namespace kalemba
