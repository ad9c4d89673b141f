/*
 * Turns a variable record into a sequence of callbacks, one per enumerator offered. Segments
 * replace the plain list when there are any, and `holds` is asked once per choice, in record
 * order, which callers may rely on to match answers to choices.
 */
#pragma once
// The enumerator walk shared by the variable routine and the package's invariants.

#include <cstdio>

namespace devicepackage {

template <class Holds, class Visit>
void ForEachEnumerator(const VariableRecord& record, Holds&& holds, Visit&& visit) {
  auto walk = [&](const EnumSegment& segment) {
    switch (segment.source) {
      case EnumSource::Entries:
        for (const EnumEntry& entry : segment.entries) visit(entry.value, entry.text, entry.help);
        break;
      case EnumSource::Codes:
        for (int32_t code : segment.codes) {
          // The first match wins; a code that the vocabulary lacks is passed over.
          for (const EnumEntry& entry : segment.entries) {
            if (entry.value == code) {
              visit(entry.value, entry.text, entry.help);
              break;
            }
          }
        }
        break;
      case EnumSource::Choice: {
        const EnumEntry& entry = segment.entries[holds(*segment.condition) ? 0 : 1];
        visit(entry.value, entry.text, entry.help);
        break;
      }
      case EnumSource::Numbered:
        for (int32_t value = segment.first; value <= segment.last; ++value) {
          // The buffer lives for one visit only, so a visitor must copy the text to keep it.
          // Longer texts are cut to 127 characters.
          char text[128];
          std::snprintf(text, sizeof text, "%s %d", segment.text, static_cast<int>(value));
          visit(value, static_cast<const char*>(text), static_cast<const char*>(nullptr));
        }
        break;
    }
  };
  if (!record.segments.empty()) {
    for (const EnumSegment& segment : record.segments) walk(segment);
  } else {
    walk(EnumSegment{EnumSource::Entries, record.enumerators});
  }
}

}  // namespace devicepackage
