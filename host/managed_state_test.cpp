/*
 * Checks that a ManagedState keeps its content between calls and, once a holder throws, refuses
 * later ones.
 */
#include "managed_state.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace kalemba {
namespace {

TEST(ManagedState, AFailedHolderPoisonsTheState) {
  ManagedState<std::set<std::string>> state;
  EXPECT_TRUE(state.with([](auto& keys) { keys.insert("voices/fr.json"); }).ok());
  auto size = state.with([](auto& keys) { return keys.size(); });
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(size.value(), 1u);

  // The exception does not reach the test: with() catches it, sets the poisoned flag and answers
  // with an error.
  auto failed = state.with([](auto&) -> int { throw std::runtime_error("holder failed"); });
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "state_locked");
  EXPECT_TRUE(state.poisoned());
  auto after = state.with([](auto& keys) { return keys.size(); });
  EXPECT_EQ(after.error(), "state_locked");
}

}  // namespace
}  // namespace kalemba
