/*
 * Collects what the FDT documents state about the library itself and about a device package. The
 * library part finds its own file through an address inside it and takes folder and date from that
 * path. The package part reads text files from the data folder and brings each to UTF-8 before
 * joining them, so that the result has one encoding. No state is kept between calls, so files and
 * clock are read afresh whenever they are asked for.
 */
#include "fdtbusiness/fdtxml/DeviceTypeFiles.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/fdtxml/LibraryVersion.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/Xml.h"
#include "platform/com/ComServer.h"
#include "platform/text/Utf16.h"
#include "platform/trace/Discard.h"
#include "platform/variant/Variant.h"

namespace kv::fdtbusiness {

namespace {

// Its body does nothing; only its address matters, which BusinessLibrary passes on to find the
// module the function lies in.
void LibraryAnchor() {}

// Windows-1252 at 0x80 to 0x9F (0: undefined there, kept as that code point).
constexpr std::array<char16_t, 32> kCp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A length of 0 marks a sequence that does not decode, and stopping there also keeps the loop from
// standing still. Empty text and plain ASCII pass.
bool IsUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8At(text, i, codePoint);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// An empty folder gives the bare name, which then counts from the working directory.
std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

LibraryIdentity BusinessLibrary() {
  LibraryIdentity identity;
  identity.company = version::kCompany;
  identity.description = version::kDescription;
  identity.version = std::to_string(version::kMajor) + "." + std::to_string(version::kMinor) + "." +
                     std::to_string(version::kRevision);
  identity.name = "KvFdtBusiness";
  const std::string path = ModulePathOf(reinterpret_cast<const void*>(&LibraryAnchor));
  identity.folder = std::filesystem::path(path).parent_path().string();
  identity.date = FileDate(path);
  return identity;
}

std::optional<std::string> FileDate(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  std::tm local{};
  const std::time_t time = info.st_mtime;
  if (!::localtime_r(&time, &local)) return std::nullopt;
  char text[32];
  // The tm structure counts years from 1900 and months from 0, so 124 and 0 are written as 2024
  // and 01.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return std::string(text);
}

// Gives 0 when the local time cannot be had, which is day zero of the OLE calendar, the date
// kZeroDate spells out.
double CurrentDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  DATE date = 0;
  if (!::localtime_r(&now, &local)) return date;
  // A leap second may arrive as 60; it is held at 59 to stay a valid clock time.
  const DateTimeParts parts{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                            local.tm_hour,        local.tm_min,     local.tm_sec > 59 ? 59 : local.tm_sec};
  kv::Discard(DateFromParts(parts, date));
  return date;
}

std::string TodayText() {
  DateTimeParts parts;
  kv::Discard(PartsFromDate(CurrentDate(), parts));
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(parts.year), static_cast<int>(parts.month),
                static_cast<int>(parts.day));
  return text;
}

// The choice is made for the text as a whole: one byte that breaks UTF-8 has all bytes read as
// Windows-1252. Then 0x85 takes entry 5 of the table, U+2026, while 0xE9 is its own code point,
// U+00E9.
std::string TextFromFileBytes(const std::string& bytes) {
  if (IsUtf8(bytes)) return bytes;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      out.push_back(c);
    else
      AppendUtf8(byte < 0xA0 ? kCp1252High[byte - 0x80] : byte, out);
  }
  return out;
}

// Each file is converted on its own before the two are joined, because one may be UTF-8 and the
// other Windows-1252.
std::string DeviceTypeFileText(const std::string& dataPath) {
  if (dataPath.empty()) return {};
  std::string text;
  const std::string gsd = FileUtil::FindFileName(InFolder(dataPath, "*.gsd"));
  if (gsd.find_first_not_of(' ') != std::string::npos)
    text = TextFromFileBytes(FDT12Utils::ReadTextFile(gsd, dataPath));
  return text + TextFromFileBytes(FileUtil::ReadIdentData(dataPath));
}

std::optional<std::string> DataFolderIcon(const std::string& dataPath) {
  if (dataPath.empty()) return std::nullopt;
  std::string path = InFolder(dataPath, "Device.ico");
  if (!FileUtil::FileExists(path)) return std::nullopt;
  return path;
}

std::string DeviceIconElement(const std::string& path) {
  return "<fdt:DeviceIcon path=\"" + xmlTools::EscapeXmlText(path) + "\"/>";
}

std::string ReadSupportedBusCategories(IDDInformation* information) {
  if (!information) return {};
  std::string dataPath;
  Check(information->get_DataPath(&dataPath));
  return FDT12Utils::ReadTextFile("DtmSupportedBusCategories.xml", dataPath);
}

BusCategoriesSplit SplitBusCategories(const std::string& text) {
  static constexpr std::string_view kOpen = "<fdt:BusCategories>";
  static constexpr std::string_view kClose = "</fdt:BusCategories>";
  const std::size_t open = text.find(kOpen);
  // The closing tag is searched from the opening one on, so an earlier stray closing tag is passed
  // over. Without an opening tag this stays npos, and one test covers both cases.
  const std::size_t close = open == std::string::npos ? std::string::npos : text.find(kClose, open);
  if (close == std::string::npos) return {text, {}, {}};
  // The end lies behind the closing tag, so the block keeps both tags and the three parts joined
  // give the text again.
  const std::size_t end = close + kClose.size();
  return {text.substr(0, open), text.substr(open, end - open), text.substr(end)};
}

}  // namespace kv::fdtbusiness
