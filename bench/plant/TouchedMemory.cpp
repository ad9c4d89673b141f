// Counts the memory a traced stretch of a program touches: the distinct cache lines (64 bytes) and
// pages (4 KiB) of code and of data, per mapping of the process, and the functions that reach each
// data line first. When the trace also holds a warm-up stretch ("warm=ADDRESS", bounded like the
// marked one: another DTM's cycle just before), the data lines of the marked stretch that the
// warm-up did not touch are counted apart, with their first toucher: the DTM's own memory, which
// with many DTMs has left the caches and the page translations by its next cycle.
//
// It reads, on standard input, the trace of valgrind's lackey (--trace-mem=yes) together with the
// traced program's own lines: "marker=ADDRESS" names the address whose first and second access
// bound the stretch, and "transactions=N" the device transactions in it. The program's mappings
// are read from the file given as the argument when the stretch ends.
//
//   valgrind --tool=lackey --trace-mem=yes --log-fd=2 PROGRAM ... 2>&1 >/dev/null | kv_touched_memory MAPS
//
// What a device transaction touches is what it must fetch again after a wait for the device: the
// cost that grows with the device's latency.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Mapping {
  uint64_t from = 0, to = 0, offset = 0;
  std::string name;
};

std::vector<Mapping> ReadMappings(const char* path) {
  std::vector<Mapping> mappings;
  std::ifstream maps(path);
  for (std::string line; std::getline(maps, line);) {
    Mapping m;
    char name[512] = {};
    if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " %*s %" SCNx64 " %*s %*s %511[^\n]", &m.from, &m.to,
                    &m.offset, name) < 3)
      continue;
    // Anonymous mappings aligned to 2 MiB and sized in 2 MiB steps are the model pool's huge-page
    // regions: their pages cost no walk of their own, so they are counted apart.
    constexpr uint64_t kHugePage = uint64_t{2} << 20;
    const bool hugePageRegion = m.from % kHugePage == 0 && (m.to - m.from) % kHugePage == 0;
    m.name = name[0] ? name : hugePageRegion ? "[anonymous, 2 MiB regions]" : "[anonymous]";
    mappings.push_back(std::move(m));
  }
  return mappings;
}

const Mapping* FindMapping(const std::vector<Mapping>& mappings, uint64_t address) {
  for (const Mapping& m : mappings)
    if (address >= m.from && address < m.to) return &m;
  return nullptr;
}

std::string MappingOf(const std::vector<Mapping>& mappings, uint64_t address) {
  const Mapping* m = FindMapping(mappings, address);
  return m ? m->name : "[unmapped]";
}

struct Touched {
  std::set<uint64_t> lines, pages;
  // Adds an access; appends its new lines to `added`.
  void Add(uint64_t address, uint64_t size, std::vector<uint64_t>* added = nullptr) {
    for (uint64_t line = address >> 6; line <= (address + std::max<uint64_t>(size, 1) - 1) >> 6; ++line)
      if (lines.insert(line).second && added) added->push_back(line);
    pages.insert(address >> 12);
  }
};

// The function names of instruction addresses, by addr2line on each mapped file (an address is
// taken relative to where the file's first mapping, at offset 0, was loaded).
std::map<uint64_t, std::string> FunctionsOf(const std::vector<Mapping>& mappings, const std::set<uint64_t>& addresses) {
  std::map<std::string, std::vector<uint64_t>> byFile;
  for (uint64_t address : addresses)
    if (const Mapping* m = FindMapping(mappings, address); m && m->name[0] == '/') byFile[m->name].push_back(address);
  std::map<uint64_t, std::string> functions;
  for (const auto& [file, inFile] : byFile) {
    if (file.find('\'') != std::string::npos) continue;  // not quoted safely for the shell
    uint64_t base = 0;
    for (const Mapping& m : mappings)
      if (m.name == file && m.offset == 0) base = m.from;
    std::string command = "addr2line -f -C -e '" + file + "'";
    for (uint64_t address : inFile) {
      char hex[32];
      std::snprintf(hex, sizeof hex, " 0x%" PRIx64, address - base);
      command += hex;
    }
    FILE* out = popen(command.c_str(), "r");
    if (!out) continue;
    char name[1024], where[1024];
    for (uint64_t address : inFile) {
      if (!std::fgets(name, sizeof name, out) || !std::fgets(where, sizeof where, out)) break;
      name[std::strcspn(name, "\n")] = 0;
      functions[address] = std::string(name) + "  [" + file.substr(file.rfind('/') + 1) + "]";
    }
    pclose(out);
  }
  return functions;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ... | kv_touched_memory MAPS\n");
    return 2;
  }
  uint64_t marker = 0, warmMarker = 0, transactions = 0, instructions = 0, lastInstruction = 0;
  std::map<uint64_t, std::vector<uint64_t>> firstTouches;  // instruction address -> data lines it touched first
  std::vector<uint64_t> added;                             // the lines an access touched first
  int markerAccesses = 0, warmAccesses = 0;
  Touched code, data, warm;
  char text[512];
  while (std::fgets(text, sizeof text, stdin)) {
    if (std::strncmp(text, "marker=", 7) == 0) {
      marker = std::strtoull(text + 7, nullptr, 16);
      continue;
    }
    if (std::strncmp(text, "warm=", 5) == 0) {
      warmMarker = std::strtoull(text + 5, nullptr, 16);
      continue;
    }
    if (std::strncmp(text, "transactions=", 13) == 0) {
      transactions = std::strtoull(text + 13, nullptr, 10);
      continue;
    }
    const char* at = text;
    while (*at == ' ') ++at;
    const char kind = *at;
    uint64_t address = 0, size = 0;
    if ((kind != 'I' && kind != 'L' && kind != 'S' && kind != 'M') ||
        std::sscanf(at + 1, " %" SCNx64 ",%" SCNu64, &address, &size) != 2)
      continue;
    if (marker && address == marker) {
      ++markerAccesses;
      continue;
    }
    if (warmMarker && address == warmMarker) {
      ++warmAccesses;
      continue;
    }
    if (warmAccesses == 1 && kind != 'I') warm.Add(address, size);
    if (markerAccesses != 1) continue;
    if (kind == 'I') {
      ++instructions;
      lastInstruction = address;
      code.Add(address, size);
    } else {
      added.clear();
      data.Add(address, size, &added);
      if (!added.empty()) {
        std::vector<uint64_t>& lines = firstTouches[lastInstruction];
        lines.insert(lines.end(), added.begin(), added.end());
      }
    }
  }
  if (markerAccesses < 2 || transactions == 0) {
    std::fprintf(stderr, "kv_touched_memory: the trace holds no complete marked stretch with transactions\n");
    return 1;
  }
  const std::vector<Mapping> mappings = ReadMappings(argv[1]);
  // Lines and pages per mapping, code and data apart.
  std::map<std::string, std::pair<size_t, size_t>> byMapping;
  for (const auto& [touched, suffix] : {std::pair{&code, " (code)"}, std::pair{&data, " (data)"}}) {
    for (uint64_t line : touched->lines) ++byMapping[MappingOf(mappings, line << 6) + suffix].first;
    for (uint64_t page : touched->pages) ++byMapping[MappingOf(mappings, page << 12) + suffix].second;
  }
  std::vector<std::pair<std::pair<size_t, size_t>, std::string>> rows;
  for (const auto& [name, counts] : byMapping) rows.push_back({counts, name});
  std::sort(rows.rbegin(), rows.rend());
  const double n = static_cast<double>(transactions);
  std::printf("%" PRIu64 " transactions, %" PRIu64 " instructions (%.0f per transaction)\n", transactions, instructions,
              instructions / n);
  std::printf("touched: %zu lines and %zu pages of code, %zu lines and %zu pages of data\n", code.lines.size(),
              code.pages.size(), data.lines.size(), data.pages.size());
  std::printf("divided by the transactions: %.0f lines, %.0f pages each\n", (code.lines.size() + data.lines.size()) / n,
              (code.pages.size() + data.pages.size()) / n);
  std::printf("\n%8s %8s  mapping\n", "lines", "pages");
  for (const auto& [counts, name] : rows) std::printf("%8zu %8zu  %s\n", counts.first, counts.second, name.c_str());

  // Which functions reach the data lines first: what the stretch walks, by who walks it.
  std::set<uint64_t> instructionsTouching;
  for (const auto& [instruction, lines] : firstTouches) instructionsTouching.insert(instruction);
  const std::map<uint64_t, std::string> functions = FunctionsOf(mappings, instructionsTouching);
  const bool warmedUp = warmAccesses >= 2;
  const auto isOwn = [&](uint64_t line) { return warmedUp && !warm.lines.count(line); };
  if (warmedUp) {
    std::map<std::string, std::pair<size_t, std::set<uint64_t>>> ownByMapping;  // lines, pages
    size_t ownLines = 0;
    std::set<uint64_t> ownPages;
    for (uint64_t line : data.lines) {
      if (!isOwn(line)) continue;
      auto& [count, pages] = ownByMapping[MappingOf(mappings, line << 6)];
      ++count;
      pages.insert(line >> 6);
      ++ownLines;
      ownPages.insert(line >> 6);
    }
    std::printf("\nthe DTM's own (not touched by the other DTM's cycle before): %zu lines on %zu pages of data\n",
                ownLines, ownPages.size());
    std::printf("%8s %8s  mapping\n", "lines", "pages");
    for (const auto& [name, counts] : ownByMapping)
      std::printf("%8zu %8zu  %s\n", counts.first, counts.second.size(), name.c_str());
  }
  // All data lines; the DTM's own (with a warm-up); and of these, or of all without a warm-up, those
  // on anonymous memory of small pages, each of whose pages costs a page walk of its own after a wait.
  enum class Listing { kAll, kOwn, kOwnOnSmallPages };
  for (const Listing listing : {Listing::kAll, Listing::kOwn, Listing::kOwnOnSmallPages}) {
    if (listing == Listing::kOwn && !warmedUp) continue;
    const auto listed = [&](uint64_t line) {
      if (listing == Listing::kAll) return true;
      if (warmedUp && !isOwn(line)) return false;
      return listing == Listing::kOwn || MappingOf(mappings, line << 6) == "[anonymous]";
    };
    std::map<std::string, std::pair<int, std::set<uint64_t>>> byFunction;  // lines, pages
    for (const auto& [instruction, lines] : firstTouches) {
      const auto named = functions.find(instruction);
      auto& [count, pages] = byFunction[named != functions.end() ? named->second : MappingOf(mappings, instruction)];
      for (uint64_t line : lines) {
        if (!listed(line)) continue;
        ++count;
        pages.insert(line >> 6);
      }
    }
    std::vector<std::tuple<int, size_t, std::string>> walkers;
    for (const auto& [name, counts] : byFunction)
      if (counts.first > 0) walkers.emplace_back(counts.first, counts.second.size(), name);
    std::sort(walkers.rbegin(), walkers.rend());
    const char* title = listing == Listing::kAll ? "data lines first touched by"
                        : listing == Listing::kOwn
                            ? "the DTM's own data lines first touched by"
                            : (warmedUp ? "the DTM's own data lines on small-page anonymous memory first touched by"
                                        : "data lines of small-page anonymous memory first touched by");
    std::printf("\n%8s %8s  %s\n", "lines", "pages", title);
    for (std::size_t i = 0; i < walkers.size() && i < 40; ++i)
      std::printf("%8d %8zu  %s\n", std::get<0>(walkers[i]), std::get<1>(walkers[i]), std::get<2>(walkers[i]).c_str());
  }
  return 0;
}
