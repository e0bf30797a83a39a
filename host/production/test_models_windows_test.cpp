// The test models on Windows. The tests run under Wine, where a Windows program cannot start the
// Python generator and wait for it, so the test runner makes the models beforehand into the
// folder that KALEMBA_TEST_MODELS names, one per phrase the tests use:
//   python3 tools/make-test-model.py "$KALEMBA_TEST_MODELS/says<phrase in hex>.bin" --say PHRASE --audio-ctx 150
// for " Bonjour.", " Un. Deux.", " Au revoir." and "" (the name is test_model_name's). A Unix
// path in the variable works as long as the current folder is on Wine's drive of the root (Z:).
#include <cstdlib>
#include <system_error>

#include "test_models.h"

namespace kalemba {

std::filesystem::path find_test_model(const std::string& phrase) {
  const wchar_t* folder = _wgetenv(L"KALEMBA_TEST_MODELS");
  if (!folder || !*folder) {
    ADD_FAILURE() << "KALEMBA_TEST_MODELS names no folder of test models (see test_models_windows_test.cpp)";
    return std::filesystem::path(L"no-test-models") / test_model_name(phrase);
  }
  const auto path = std::filesystem::path(folder) / test_model_name(phrase);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    ADD_FAILURE() << "no test model for the phrase '" << phrase << "': " << path.string()
                  << " (made by tools/make-test-model.py --say '" << phrase << "' --audio-ctx 150)";
  return path;
}

}  // namespace kalemba
