/*
 * Takes a release from the server's answer to a committed package. check() stores what
 * read_release accepted in offered_, and download_and_install() refuses to run until that holds a
 * release. An install keeps a fixed order: prepare the destination, compare the signed comment,
 * stream the body into an AtomicFile, read it back through the verifier, commit, then call
 * start_package. mutex_ is held just long enough to read or write offered_, while installing_ is
 * held for the whole install, so a check can run during a download.
 */
#include "updater.h"

#include <vector>

#include "../resources/file_io.h"
#include "signature.h"

namespace kalemba {

// download_and_install() compares this text for exact equality, so a change of wording, order or
// spacing here refuses packages signed with the earlier form.
std::string package_comment(std::string_view version, std::string_view target, std::string_view arch) {
  return "kalemba " + std::string(version) + " " + std::string(target) + "-" + std::string(arch);
}

Result<std::optional<Release>> Updater::check() {
  std::string url = update_endpoint(config_.server_url, config_.target, config_.arch, config_.current_version);
  auto response = http_get_all(config_.http, url);
  if (!response) return std::move(response).take_error();
  // "No content" is the server's way of saying there is nothing newer.
  if (response.value().status == 204) {
    std::lock_guard lock(mutex_);
    // Withdraws an offer left by an earlier check, so a later install reports that no update has
    // been offered.
    offered_.reset();
    return std::optional<Release>{};
  }
  // This return, like the ones for a failed request and a refused body, leaves offered_ alone: a
  // release found by an earlier check can still be installed.
  if (response.value().status != 200) return error("network: HTTP " + std::to_string(response.value().status));
  auto release = read_release(response.value().body, config_.current_version, config_.target + "-" + config_.arch,
                              config_.server_url);
  if (!release) return release;
  std::lock_guard lock(mutex_);
  offered_ = release.value();
  return release;
}

namespace {

// Feeds `file` to the verifier: what is checked is what will be renamed into place, read back
// from the file itself.
Status feed_file(const NativeFile& file, StreamVerifier& verifier) {
  std::vector<char> buffer(1 << 20);
  for (std::uint64_t offset = 0;;) {
    // A short read does no harm, because offset advances by the bytes that came back; an empty
    // read ends the loop. With full reads, a 2.5 MiB file arrives as 1, 1 and 0.5 MiB.
    auto n = file.read_at(offset, buffer);
    if (!n) return std::move(n).take_error();
    if (n.value() == 0) return ok_status();
    verifier.update(std::string_view(buffer.data(), n.value()));
    offset += n.value();
  }
}

}  // namespace

Result<AfterInstall> Updater::download_and_install(const InstallPlace& place) {
  // try_to_lock makes a second caller fail at once instead of waiting out the download and then
  // installing the same release again.
  std::unique_lock installing(installing_, std::try_to_lock);
  if (!installing.owns_lock()) return error("update", "an update is already being installed");
  std::optional<Release> release;
  {
    std::lock_guard lock(mutex_);
    // Works on a copy, so a check() that replaces offered_ during the download cannot mix one
    // release's signature with another's address.
    release = offered_;
  }
  if (!release) return error("update", "no update has been offered");

  const std::filesystem::path destination =
      package_destination(place, *release, config_.target + "-" + config_.arch);
  if (auto prepared = prepare_package_place(place, destination); !prepared) return std::move(prepared).take_error();

  // The trusted comment is signed with the signature: it must name the version offered and
  // this platform, or an old or foreign package signed by the maker could pass for this one.
  auto verifier = StreamVerifier::create(config_.public_key, release->signature);
  if (!verifier) return std::move(verifier).take_error();
  auto signed_for = verifier.value().comment();
  if (!signed_for) return std::move(signed_for).take_error();
  const std::string expected = package_comment(release->version, config_.target, config_.arch);
  if (signed_for.value() != expected)
    return error("update", "the package is signed as \"" + signed_for.value() + "\", not as \"" + expected + "\"");

  auto file = AtomicFile::create(destination);
  if (!file) return std::move(file).take_error();
  // Not executable while it is unverified.
  using std::filesystem::perms;
  if (auto set = file.value().file().set_permissions(perms::owner_read | perms::owner_write); !set)
    return std::move(set).take_error();

  auto client = HttpClient::create(config_.http);
  if (!client) return std::move(client).take_error();
  long status = 0;
  std::uint64_t received = 0;
  bool too_large = false;
  std::optional<Error> write_failed;
  // The callbacks can answer only true or false, so status, too_large and write_failed carry the
  // reason out to the checks after get(). A status other than 200 is refused here, which keeps an
  // error page out of the package file.
  ResponseSink sink{
      [&](long s) {
        status = s;
        return s == 200;
      },
      [&](std::string_view chunk) {
        // Counted before the write, so the chunk that crosses the limit is never written. A
        // package of exactly max_package_bytes is accepted.
        received += chunk.size();
        if (received > config_.max_package_bytes) {
          too_large = true;
          return false;
        }
        if (auto written = file.value().write(chunk); !written) {
          write_failed = std::move(written).take_error();
          return false;
        }
        return true;
      }};
  auto transfer = client.value().get(release->url, {}, sink);
  if (!transfer) return std::move(transfer).take_error();
  if (status != 200) return error("network: HTTP " + std::to_string(status));
  if (too_large) {
    const std::uint64_t cap = config_.max_package_bytes;
    // Whole mebibytes are shown as such: 536870912 gives "512 MiB", while 1000 gives "1000 bytes".
    return error("update", "the package is larger than " + (cap % (1 << 20) == 0 ? std::to_string(cap >> 20) + " MiB"
                                                                                 : std::to_string(cap) + " bytes"));
  }
  if (write_failed) return std::move(*write_failed);

  if (auto fed = feed_file(file.value().file(), verifier.value()); !fed) return std::move(fed).take_error();
  if (auto verified = verifier.value().finish(); !verified) return std::move(verified).take_error();
  // Must stay after finish(): this is where the file gains execute permission, going from 0600 to
  // 0755.
  if (auto committed = file.value().commit(perms::owner_all | perms::group_read | perms::group_exec |
                                           perms::others_read | perms::others_exec);
      !committed)
    return std::move(committed).take_error();
  return start_package(place, destination, *release, config_.current_version);
}

}  // namespace kalemba
