/*
 * Checks that the language is kept per thread: a new thread reads "en" although its parent set
 * "de".
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/com/ApartmentLanguage.h"

namespace {

TEST(ApartmentLanguage, EachThreadStartsInEnglishAndKeepsItsOwn) {
  kv::SetApartmentLanguage("de");
  std::string other;
  std::thread([&] {
    other = kv::ApartmentLanguage();
    kv::SetApartmentLanguage("fr");
  }).join();
  EXPECT_EQ(other, "en");
  EXPECT_EQ(kv::ApartmentLanguage(), "de");
  // Later tests on this thread expect English.
  kv::SetApartmentLanguage("en");
}

}  // namespace
