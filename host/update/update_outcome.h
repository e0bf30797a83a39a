// Whether an update that was handed to an installer took. Before the installer starts, the
// version it was to install is written to "<data>/updates/pending.json"; the next start compares
// it with the version that runs: the update took when that version is at least the one offered,
// otherwise the failure is kept in "<data>/updates/failed.json" for the next check to report.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "../result.h"

namespace kalemba {

// The folder of the data folder that holds the installer and these records.
std::filesystem::path updates_folder(const std::filesystem::path& data_dir);

// Records that `offered` is being installed over `running`; a failure recorded before is
// forgotten (this attempt decides anew).
Status record_pending_update(const std::filesystem::path& data_dir, std::string_view offered, std::string_view running);
// Forgets the attempt, when the installer could not be started at all.
void forget_pending_update(const std::filesystem::path& data_dir);

enum class UpdateOutcome { none, took, failed };

// Run once at start: settles the attempt recorded before, if any. A record that cannot be read
// is dropped (none). Installers left in the folder are removed, as far as they are no longer in
// use.
UpdateOutcome settle_pending_update(const std::filesystem::path& data_dir, std::string_view running);

struct UpdateFailure {
  std::string version;  // the version that did not install
  std::string detail;   // what is known of it, for the learner
};

// The failure kept by settle_pending_update, if any.
std::optional<UpdateFailure> update_failure(const std::filesystem::path& data_dir);

}  // namespace kalemba
