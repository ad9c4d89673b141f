/*
 * Rebinds displayed records to a fresh list of texts in two passes over shared state. The row loop
 * first lets ordinary records claim the text they already hold and collects every usable text in
 * order. The second loop then gives still unmatched placeholders a free text, guessing its
 * position from the nearest matched record, and extends the choice to the placeholder's group.
 * Both passes work on the used flag of each text and on a countdown of open records, which ends
 * the second pass early.
 */
#include "displaycontrols/dtmobjects/EntryMatch.h"

#include "displaycontrols/dtmobjects/VariantTable.h"
#include "platform/variant/Variant.h"

namespace kv::dtm {
namespace {

struct FreeText {
  bool used = false;
  std::string text;
};

}  // namespace

int32_t MatchEntryTexts(const Variant& rows, std::vector<CDtmEntryInfo>& records) {
  if (rows.Type() != (VT_ARRAY | VT_VARIANT) || records.empty()) return -1;
  for (CDtmEntryInfo& r : records) {
    r.matched = 0;
    r.changed = 0;
    r.textIndex = -1;
  }
  std::size_t remaining = records.size();
  std::vector<FreeText> texts;

  const int32_t rowCount = TableRows(rows);
  for (int32_t i = 0; i < rowCount; ++i) {
    Variant cell[3];
    if (!TableCell(rows, i, 0, &cell[0]) || !TableCell(rows, i, 1, &cell[1]) || !TableCell(rows, i, 2, &cell[2]))
      continue;
    // A row needs both a text and a kind; the flag word is only tested for bit 4.
    if (cell[0].IsEmpty() || cell[2].IsEmpty() || (VariantInt32(cell[1]) & 4) != 0) continue;
    const int32_t kind = VariantInt32(cell[2]) & 0xFFFF;
    const std::string text = VariantText(cell[0]);
    if (kind == 0) {
      FreeText pair{false, text};
      if (!text.empty()) {
        for (CDtmEntryInfo& r : records) {
          // Placeholders are passed over here even if their text is still listed; they wait for
          // the second pass.
          if (r.matched || r.placeholder || r.text != text) continue;
          r.matched = 1;
          // The text is appended after this loop, so the current size is the index it is about to
          // get.
          r.textIndex = static_cast<int32_t>(texts.size());
          if (!pair.used) {
            pair.used = true;
            --remaining;
          }
        }
      }
      texts.push_back(std::move(pair));
    } else if (kind == 1 || kind == 2) {
      for (CDtmEntryInfo& r : records)
        if (r.text == text) r.present = 1;
    }
  }

  int32_t replaced = 0;
  // Books text index for r. A record that already shows the same text counts as matched but not as
  // changed, so it does not add to the result.
  const auto assign = [&](CDtmEntryInfo& r, int32_t index) {
    r.matched = 1;
    r.textIndex = index;
    --remaining;
    const std::string& text = texts[static_cast<std::size_t>(index)].text;
    if (r.text != text) {
      r.text = text;
      r.changed = 1;
      ++replaced;
    }
  };
  const auto textCount = static_cast<int32_t>(texts.size());
  const auto isFree = [&](int32_t p) { return p >= 0 && p < textCount && !texts[static_cast<std::size_t>(p)].used; };

  for (std::size_t ri = 0; ri < records.size() && remaining > 0; ++ri) {
    CDtmEntryInfo& r = records[ri];
    if (r.placeholder && !r.matched) {
      int32_t p = -1;
      for (std::size_t k = ri; k-- > 0;)
        if (records[k].matched) {
          // Assumes records and texts run in parallel: if record 2 holds text 5, record 4 is
          // offered text 5 + 2 = 7. Only the nearest matched record is asked, whether or not its
          // candidate is free.
          const int32_t candidate = records[k].textIndex + static_cast<int32_t>(ri - k);
          if (candidate >= 1 && isFree(candidate)) p = candidate;
          break;
        }
      if (p < 0)
        for (std::size_t k = ri + 1; k < records.size(); ++k)
          if (records[k].matched) {
            // The same estimate from the following side: if record 6 holds text 5, record 4 is
            // offered text 3.
            const int32_t candidate = records[k].textIndex - static_cast<int32_t>(k - ri);
            if (candidate < textCount - 1 && isFree(candidate)) p = candidate;
            break;
          }
      if (p < 0)
        for (int32_t t = 0; t < textCount; ++t)
          if (isFree(t)) {
            p = t;
            break;
          }
      if (p >= 0) {
        texts[static_cast<std::size_t>(p)].used = true;
        assign(r, p);
        // Group -1 is no group: such records never share a placeholder's text.
        for (std::size_t mi = 0; r.group != -1 && mi < records.size() && remaining > 0; ++mi) {
          CDtmEntryInfo& m = records[mi];
          if (mi == ri || m.matched || m.group != r.group) continue;
          // A group member prefers another free copy of the same text, so with "A" listed twice
          // each copy is used up; with a single "A" both records point to index p.
          int32_t shared = p;
          for (int32_t t = 0; t < textCount; ++t)
            if (t != p && isFree(t) &&
                texts[static_cast<std::size_t>(t)].text == texts[static_cast<std::size_t>(p)].text) {
              texts[static_cast<std::size_t>(t)].used = true;
              shared = t;
              break;
            }
          assign(m, shared);
        }
      }
    }
    for (CDtmEntryInfo& any : records) {
      if (any.present) continue;
      for (const CDtmEntryInfo& m : records)
        if (m.matched && m.text == any.text) {
          any.present = 1;
          break;
        }
    }
  }
  return replaced;
}

}  // namespace kv::dtm
