// The one fixture for tests that read or change the program's settings:
// every setting starts from its default through the program's own
// ResetSettings, the language is English, and both are put back after the
// test.  Fixtures that own global lists clear them in their own SetUp and
// TearDown, after calling these.
#ifndef KESTRUNE_TESTS_UTIL_SETTINGS_TEST_H_
#define KESTRUNE_TESTS_UTIL_SETTINGS_TEST_H_

#include <gtest/gtest.h>

#include "frame/catalogue.h"
#include "frame/settings.h"

namespace kes::test {

class SettingsTest : public ::testing::Test {
 public:
  static void ResetAll() {
    ResetSettings();
    SetLanguage(Language::kEnglish);
  }

 protected:
  void SetUp() override { ResetAll(); }
  void TearDown() override { ResetAll(); }
};

}  // namespace kes::test

#endif  // KESTRUNE_TESTS_UTIL_SETTINGS_TEST_H_
