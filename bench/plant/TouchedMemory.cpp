// Counts the memory a traced stretch of a program touches: the distinct cache lines (64 bytes) and
// pages (4 KiB) of code and of data, per mapping of the process. It reads, on standard input, the
// trace of valgrind's lackey (--trace-mem=yes) together with the traced program's own lines:
// "marker=ADDRESS" names the address whose first and second access bound the stretch, and
// "transactions=N" the device transactions in it. The program's mappings are read from the file
// given as the argument when the stretch ends.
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
#include <vector>

namespace {

struct Mapping {
  uint64_t from = 0, to = 0;
  std::string name;
};

std::vector<Mapping> ReadMappings(const char* path) {
  std::vector<Mapping> mappings;
  std::ifstream maps(path);
  for (std::string line; std::getline(maps, line);) {
    Mapping m;
    char name[512] = {};
    if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " %*s %*s %*s %*s %511[^\n]", &m.from, &m.to, name) < 2)
      continue;
    m.name = name[0] ? name : "[anonymous]";
    mappings.push_back(std::move(m));
  }
  return mappings;
}

std::string MappingOf(const std::vector<Mapping>& mappings, uint64_t address) {
  for (const Mapping& m : mappings)
    if (address >= m.from && address < m.to) return m.name;
  return "[unmapped]";
}

struct Touched {
  std::set<uint64_t> lines, pages;
  void Add(uint64_t address, uint64_t size) {
    for (uint64_t line = address >> 6; line <= (address + std::max<uint64_t>(size, 1) - 1) >> 6; ++line)
      lines.insert(line);
    pages.insert(address >> 12);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ... | kv_touched_memory MAPS\n");
    return 2;
  }
  uint64_t marker = 0, transactions = 0, instructions = 0;
  int markerAccesses = 0;
  Touched code, data;
  char text[512];
  while (std::fgets(text, sizeof text, stdin)) {
    if (std::strncmp(text, "marker=", 7) == 0) {
      marker = std::strtoull(text + 7, nullptr, 16);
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
    if (markerAccesses != 1) continue;
    if (kind == 'I') {
      ++instructions;
      code.Add(address, size);
    } else {
      data.Add(address, size);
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
  return 0;
}
