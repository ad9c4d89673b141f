/*
 * Turns an image into a sorted table of parameter cells and a ready-made list of directory
 * objects, then answers reads and writes from them. The constructor computes every address once;
 * afterwards only cell contents change, so the key and cell arrays stay parallel and sorted. Read
 * and Write look at the directory first, then the slot, then the cell, and that order decides
 * which error a request gets. Block modes are ordinary cells: a write to the target mode updates
 * the actual mode, and a read consults it to replace a status byte in the returned copy.
 */
#include "devicesim/Memory.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace kv::devicesim {

namespace {

// A block's mode parameters (relative indexes): the target mode, then actual, permitted and
// normal mode.
constexpr int32_t kTargetModeIndex = 5;
constexpr int32_t kModesIndex = 6;
constexpr uint8_t kOutOfService = 0x80;
constexpr uint8_t kStatusBadOutOfService = 0x1C;

// The values that carry their status in their last byte.
struct StatusValue {
  BlockType type;
  int32_t relativeIndex;
};
constexpr StatusValue kStatusValues[] = {
    {BlockType::Transducer, 15},  // trimmed value
    {BlockType::Transducer, 19},  // primary value
    {BlockType::Transducer, 29},  // auxiliary value
    {BlockType::Function, 10},    // output value
};

// The length test matters because an image or Poke can give such a parameter another size, and its
// last byte is then not treated as a status.
template <class Cell>
bool IsStatusValue(const Cell& cell) {
  for (const StatusValue& v : kStatusValues)
    if (cell.type == v.type && cell.relativeIndex == v.relativeIndex && cell.bytes.size() == 5) return true;
  return false;
}

struct VariantName {
  DirectoryVariant variant;
  const char* name;
};
constexpr VariantName kVariantNames[] = {
    {DirectoryVariant::Normal, "normal"},           {DirectoryVariant::ShortHeader, "short-header"},
    {DirectoryVariant::ListObject10, "list10"},     {DirectoryVariant::ListObject14, "list14"},
    {DirectoryVariant::SplitEntries, "split"},      {DirectoryVariant::ZeroOffset, "offset0"},
    {DirectoryVariant::CountsBeyondData, "beyond"},
};

// High byte first, low 16 bits only: 0x0123 is appended as 01 23.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

}  // namespace

const char* DirectoryVariantName(DirectoryVariant variant) {
  for (const VariantName& v : kVariantNames)
    if (v.variant == variant) return v.name;
  return "normal";
}

std::optional<DirectoryVariant> DirectoryVariantFromName(std::string_view name) {
  for (const VariantName& v : kVariantNames)
    if (name == v.name) return v.variant;
  return std::nullopt;
}

// Lays list and composite entries in one run of bytes and then cuts it into at most two objects.
// With one Physical, one Transducer and two Function blocks the run is 12 + 16 = 28 bytes, and the
// header counts 3 + 4 = 7 entries.
std::vector<std::vector<uint8_t>> BuildDirectory(const Image& image, DirectoryVariant variant) {
  constexpr uint32_t kListEntries = 3;
  // Composite entries: the blocks of each type in number order, types in list order.
  std::vector<uint8_t> composite;
  uint32_t counts[3] = {};
  for (BlockType type : kBlockTypes) {
    for (int32_t n = 1;; ++n) {
      const BlockLayout* b = image.FindBlock(type, n);
      // The first missing number ends the type, so blocks must be numbered without gaps to be
      // listed.
      if (!b) break;
      composite.push_back(static_cast<uint8_t>(b->slot));
      composite.push_back(static_cast<uint8_t>(b->start));
      Put16(composite, static_cast<uint32_t>(b->count));
      ++counts[static_cast<int>(type)];
    }
  }
  const uint32_t blocks = counts[0] + counts[1] + counts[2];

  // List entries: directory object index (1), offset in 4-byte entries from the start of the
  // first list object (counted from 1), block count.
  std::vector<uint8_t> all;
  // Composite entries begin after the three list entries, hence at 4. Counts of 1, 1 and 2 give
  // the offsets 4, 5 and 6.
  uint32_t offset = kListEntries + 1;
  for (int t = 0; t < 3; ++t) {
    uint32_t count = counts[t];
    uint32_t entryOffset = offset;
    // Only the written offset changes; the running one still advances by the real counts, so the
    // later entries stay correct.
    if (t == 0 && variant == DirectoryVariant::ZeroOffset) entryOffset = 0;
    if (t == 2 && variant == DirectoryVariant::CountsBeyondData) count += 2;
    all.push_back(1);
    all.push_back(static_cast<uint8_t>(entryOffset));
    Put16(all, count);
    offset += counts[t];
  }
  all.insert(all.end(), composite.begin(), composite.end());

  std::vector<std::vector<uint8_t>> objects;
  std::size_t cut = all.size();
  switch (variant) {
    case DirectoryVariant::ListObject10: cut = 10; break;
    case DirectoryVariant::ListObject14: cut = 14; break;
    // 16 bytes: the three list entries and the first composite entry.
    case DirectoryVariant::SplitEntries: cut = (kListEntries + 1) * 4; break;
    default: break;
  }
  // An image without blocks yields only 12 bytes, so a cut at 14 or 16 would run past the end;
  // clamped, it leaves a single object.
  cut = std::min(cut, all.size());
  objects.emplace_back(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(cut));
  if (cut < all.size()) objects.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(cut), all.end());

  std::vector<uint8_t> header;
  Put16(header, 0);                                      // directory id
  Put16(header, 1);                                      // revision
  // Known only after the cut, which is why the header is built last and inserted in front.
  Put16(header, static_cast<uint32_t>(objects.size()));  // directory objects
  Put16(header, kListEntries + blocks);                  // directory entries
  Put16(header, 1);                                      // first list object
  Put16(header, kListEntries);                           // list entries
  if (variant == DirectoryVariant::ShortHeader) header.resize(11);
  objects.insert(objects.begin(), std::move(header));
  return objects;
}

// The directory is built from image_, not from the moved-from argument, so image_ must stay
// declared before directory_.
Memory::Memory(Image image, DirectoryVariant variant)
    : image_(std::move(image)), variant_(variant), directory_(BuildDirectory(image_, variant)) {
  std::map<uint32_t, Cell> cells;  // a later parameter at the same address replaces an earlier one
  for (const ParameterImage& p : image_.parameters) {
    const auto address = AddressOf(p.type, p.number, p.relativeIndex);
    // Parameters of an absent block, or beyond index 254, get no cell.
    if (!address) continue;
    cells[Key(address->first, address->second)] = Cell{p.bytes, p.writable, p.type, p.number, p.relativeIndex};
  }
  keys_.reserve(cells.size());
  cells_.reserve(cells.size());
  // The map iterates in ascending key order, which the binary search in CellAt relies on.
  for (auto& [key, cell] : cells) {
    keys_.push_back(key);
    cells_.push_back(std::move(cell));
  }
}

const Memory::Cell* Memory::CellAt(uint32_t key) const {
  const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
  return at != keys_.end() && *at == key ? &cells_[static_cast<std::size_t>(at - keys_.begin())] : nullptr;
}

std::optional<std::pair<int32_t, int32_t>> Memory::AddressOf(BlockType type, int32_t number,
                                                             int32_t relativeIndex) const {
  const BlockLayout* b = image_.FindBlock(type, number);
  // Subtracting from the limit avoids overflow on a huge relative index. A block starting at 200
  // accepts relative indexes up to 54.
  if (!b || relativeIndex < 0 || relativeIndex > kMaxIndex - b->start) return std::nullopt;
  return std::make_pair(b->slot, b->start + relativeIndex);
}

bool Memory::SlotKnown(int32_t slot) const {
  if (slot == kDirectorySlot) return true;
  for (const BlockLayout& b : image_.blocks)
    if (b.slot == slot) return true;
  return false;
}

const Memory::Cell* Memory::Find(int32_t slot, int32_t index) const {
  // Without the range check keys would collide: slot 2, index 256 gives 0x300, the key of slot 3,
  // index 0.
  if (slot < 0 || slot > kMaxSlot || index < 0 || index > kMaxIndex) return nullptr;
  return CellAt(Key(slot, index));
}

// Both the actual and the permitted byte must be present; otherwise the result is null and Write
// stores the target mode without a mode check.
Memory::Cell* Memory::FindModes(const Cell& cell) {
  const auto modes = AddressOf(cell.type, cell.number, kModesIndex);
  if (!modes) return nullptr;
  Cell* const found = CellAt(Key(modes->first, modes->second));
  return found == nullptr || found->bytes.size() < 2 ? nullptr : found;
}

bool Memory::OutOfService(const Cell& cell) const {
  const auto modes = AddressOf(cell.type, cell.number, kModesIndex);
  const Cell* m = modes ? Find(modes->first, modes->second) : nullptr;
  return m && !m->bytes.empty() && m->bytes[0] == kOutOfService;
}

ReadResult Memory::Read(int32_t slot, int32_t index) const {
  // Tests the objects that exist, so a slot 1 index past the last one falls through to the cells.
  // Write instead refuses the whole range 0 to 3.
  if (slot == kDirectorySlot && index >= 0 && static_cast<std::size_t>(index) < directory_.size())
    return {0, directory_[static_cast<std::size_t>(index)]};
  if (!SlotKnown(slot)) return {kErrorUnknownSlot, {}};
  const Cell* cell = Find(slot, index);
  if (!cell) return {kErrorUnknownIndex, {}};
  ReadResult result{0, cell->bytes};
  // Changes the copy only; the stored status reappears once the block leaves this mode.
  if (IsStatusValue(*cell) && OutOfService(*cell)) result.bytes.back() = kStatusBadOutOfService;
  return result;
}

uint32_t Memory::Write(int32_t slot, int32_t index, std::span<const uint8_t> bytes) {
  if (slot == kDirectorySlot && index >= 0 && index <= kDirectoryLastIndex) return kErrorAccessRefused;
  if (!SlotKnown(slot)) return kErrorUnknownSlot;
  Cell* const found =
      slot < 0 || slot > kMaxSlot || index < 0 || index > kMaxIndex ? nullptr : CellAt(Key(slot, index));
  if (found == nullptr) return kErrorUnknownIndex;
  Cell& cell = *found;
  if (!cell.writable) return kErrorAccessRefused;
  // Compared with the current length, so after a Poke of another size that new size is the one
  // required.
  if (bytes.size() != cell.bytes.size()) return kErrorWrongLength;
  Cell* modes = cell.relativeIndex == kTargetModeIndex ? FindModes(cell) : nullptr;
  if (modes) {
    // One mode, and one the block permits.
    const uint8_t mode = bytes.front();
    // Clearing the lowest set bit must leave zero: 0x18 & 0x17 is 0x10, so two modes at once are
    // refused. 0x08 passes if the permitted byte is 0x98, but not if it is 0x90.
    if (mode == 0 || (mode & (mode - 1)) != 0 || (mode & modes->bytes[1]) != mode) return kErrorInvalidRange;
  }
  cell.bytes.assign(bytes.begin(), bytes.end());
  // The device follows its target mode at once.
  if (modes) modes->bytes[0] = cell.bytes.front();
  return 0;
}

// Returns the stored bytes, without the out-of-service status that Read puts in.
std::optional<std::vector<uint8_t>> Memory::Peek(BlockType type, int32_t number, int32_t relativeIndex) const {
  const auto address = AddressOf(type, number, relativeIndex);
  if (!address) return std::nullopt;
  const Cell* cell = Find(address->first, address->second);
  if (!cell) return std::nullopt;
  return cell->bytes;
}

bool Memory::Poke(BlockType type, int32_t number, int32_t relativeIndex, std::vector<uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > kMaxDataBytes) return false;
  const auto address = AddressOf(type, number, relativeIndex);
  if (!address) return false;
  Cell* const cell = CellAt(Key(address->first, address->second));
  if (cell == nullptr) return false;
  // Ignores the write permission and touches this cell alone: poking a target mode leaves the
  // actual mode as it was.
  cell->bytes = std::move(bytes);
  return true;
}

}  // namespace kv::devicesim
