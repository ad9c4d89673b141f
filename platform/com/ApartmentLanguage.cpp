/*
 * Keeps one language string per thread, so setting it on one thread leaves the others at their
 * own.
 */
#include "platform/com/ApartmentLanguage.h"

#include <utility>

namespace kv {
namespace {

std::string& Language() {
  thread_local std::string language = "en";
  return language;
}

}  // namespace

const std::string& ApartmentLanguage() { return Language(); }
void SetApartmentLanguage(std::string language) { Language() = std::move(language); }

}  // namespace kv
