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

// The partial file of one download, opened once and locked for the whole download; every read
// and write goes through this one open file at an explicit offset, so the bytes hashed are the
// bytes in the file.
class PartialFile {
 public:
  // "download_active" when another process holds the lock on this partial file.
  static Result<PartialFile> open_locked(const fs::path& path) {
    for (int attempt = 0; attempt < 16; ++attempt) {
      auto opened = open_or_create(path);
      if (!opened) return std::move(opened).take_error();
      NativeFile file = std::move(opened).value();
      auto locked = file.lock_exclusive_nowait();
      if (!locked) return std::move(locked).take_error();
      if (!locked.value()) return error("download_active");
      // The holder before us may have renamed the file into place or removed it between our
      // open and our lock: only the file that still bears the name is ours to continue.
      if (file.is_named(path)) return PartialFile(path, std::move(file));
    }
    return error("download_active");
  }

  Result<std::uint64_t> length() const { return file_.size(); }

  Status truncate() {
    auto now = length();
    if (!now) return std::move(now).take_error();
    if (now.value() > 0) return file_.truncate(0);
    return ok_status();
  }

  Status write_at(std::uint64_t offset, std::string_view bytes) { return file_.write_at(offset, bytes); }

  // Feeds every byte now in the file to a fresh digest, in 1 MiB pieces.
  Result<Hashed> hash() const {
    Hashed out;
    std::string buffer(kHashPiece, '\0');
    for (;;) {
      auto n = file_.read_at(out.length, buffer);
      if (!n) return std::move(n).take_error();
      if (n.value() == 0) break;
      out.digest.update(std::string_view(buffer.data(), n.value()));
      out.length += n.value();
    }
    return out;
  }

  // Replaces the content with the file at `source` (the application's copy of the model).
  Status copy_from(const fs::path& source) {
    auto in = open_for_reading(source);
    if (!in) return std::move(in).take_error();
    if (auto emptied = truncate(); !emptied) return emptied;
    std::string buffer(kHashPiece, '\0');
    for (std::uint64_t at = 0;;) {
      auto n = in.value().read_at(at, buffer);
      if (!n) return std::move(n).take_error();
      if (n.value() == 0) return ok_status();
      if (auto copied = write_at(at, std::string_view(buffer.data(), n.value())); !copied) return copied;
      at += n.value();
    }
  }

  Status sync() { return file_.sync(); }

  // Removes the name while the lock is still held (a failure to remove is ignored).
  void remove() { remove_file(path_); }

 private:
  PartialFile(fs::path path, NativeFile file) : path_(std::move(path)), file_(std::move(file)) {}
  fs::path path_;
  NativeFile file_;  // closing it releases the lock
};

// Places the application's own copy of the speech model as the partial file when its length
// is the expected one; it is verified like downloaded bytes. Any failure leaves the normal path.
void seed_model_from_bundle(const ResourceContext& context, PartialFile& partial, std::uint64_t size) {
  if (!context.bundled_dir) return;
  const fs::path copy = *context.bundled_dir / "resources" / "whisper" / "ggml-small.bin";
  (void)run_blocking<Unit>([&]() -> Result<Unit> {
    std::error_code ec;
    if (!fs::is_regular_file(copy, ec) || fs::file_size(copy, ec) != size || ec) return Unit{};
    if (!partial.copy_from(copy)) (void)partial.truncate();  // a half copy would only be resumed
    return Unit{};
  });
}

// One GET of the rest of the file, written after what is there (206) or replacing it (200).
Status transfer(const ResourceContext& context, const CatalogEntry& entry, PartialFile& partial,
                std::uint64_t& offset, Sha256& digest, const ProgressSink& progress) {
  auto client = HttpClient::create(context.http);
  if (!client) return std::move(client).take_error();
  std::vector<std::string> headers;
  if (offset > 0) headers.push_back("Range: bytes=" + std::to_string(offset) + "-");

  auto report = [&](std::uint64_t downloaded) {
    if (progress) progress(downloaded, entry.size);
  };
  std::optional<Error> failure;  // why the sink stopped the transfer, when it was a failure
  std::uint64_t last_reported = 0;

  ResponseSink sink;
  sink.on_status = [&](long status) {
    if (status == 200) {  // the whole file again: start over rather than append
      offset = 0;
      digest = Sha256();
      if (auto emptied = partial.truncate(); !emptied) {
        failure = std::move(emptied).take_error();
        return false;
      }
    } else if (status != 206) {
      failure = error("network", "HTTP " + std::to_string(status));
      return false;
    }
    report(offset);
    last_reported = 0;
    return true;
  };
  sink.on_chunk = [&](std::string_view chunk) {
    if (auto written = partial.write_at(offset, chunk); !written) {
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
  return ok_status();
}

// Refuses a download that cannot fit: `needed` more bytes than the folder has free.
Status check_free_space(const ResourceContext& context, const fs::path& folder, std::uint64_t needed) {
  if (needed == 0) return ok_status();
  auto free = context.free_space ? context.free_space(folder) : free_space_of(folder);
  if (!free) return std::move(free).take_error();
  if (needed > free.value())
    return error("disk", "not enough free space: " + std::to_string(needed) + " bytes needed, " +
                             std::to_string(free.value()) + " available");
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

  fs::path partial_path = target;
  partial_path += ".part";
  auto opened = PartialFile::open_locked(partial_path);
  if (!opened) return std::move(opened).take_error();
  PartialFile& partial = opened.value();

  // Every failure below keeps what the partial file holds for the next attempt, except an
  // empty file, which this call may have created and which holds nothing to resume.
  auto fail = [&](Error e) -> Status {
    auto left = partial.length();
    if (left.ok() && left.value() == 0) partial.remove();
    return e;
  };

  if (key == kSpeechModelKey) seed_model_from_bundle(context, partial, entry.size);

  std::uint64_t offset = 0;
  Sha256 digest;
  auto present = partial.length();
  if (!present) return fail(std::move(present).take_error());
  if (present.value() > entry.size) {
    (void)partial.truncate();  // left by a larger version: start over
  } else if (present.value() > 0) {
    auto hashed = run_blocking<Hashed>([&]() -> Result<Hashed> { return partial.hash(); });
    if (!hashed) return fail(std::move(hashed).take_error());
    digest = std::move(hashed.value().digest);
    offset = hashed.value().length;
  }

  if (offset < entry.size) {
    if (auto room = check_free_space(context, folder, entry.size - offset); !room)
      return fail(std::move(room).take_error());
    if (auto sent = transfer(context, entry, partial, offset, digest, progress); !sent)
      return fail(std::move(sent).take_error());
  }

  if (offset < entry.size) return fail(error("network: incomplete"));

  // The digest covers the bytes this descriptor read and wrote; the file must hold exactly
  // those, no more (a writer that ignored the lock would show here).
  auto length = partial.length();
  const std::string actual = digest.hex();
  if (offset != entry.size || actual != entry.sha256 || !length || length.value() != offset) {
    partial.remove();
    return error("resource_corrupt");
  }
  auto moved = run_blocking<Unit>([&]() -> Result<Unit> {
    if (auto synced = partial.sync(); !synced) return synced;
    if (auto renamed = rename_over(partial_path, target); !renamed) return renamed;
    return sync_folder(folder);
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
  // A folder of other resources is never replaced by a file.
  std::error_code folder_error;
  if (fs::is_directory(fs::symlink_status(target.value(), folder_error))) return error("invalid_key");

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
