#pragma once
// What the parameter and the information documents share about the device type entry: the
// business library's own identity (version block, file, folder, date), the device package's data
// files (GSD and ident data, icon, bus categories) and the PROFIBUS bus category.

#include <optional>
#include <string>

struct IDDInformation;

namespace kv::fdtbusiness {

// The business library as its version block and its loaded file describe it.
struct LibraryIdentity {
  std::string company;              // of the version block
  std::string description;          // the version block's file description
  std::string version;              // "major.minor.revision"
  std::string name;                 // "KvFdtBusiness"
  std::string folder;               // the real folder of the loaded library
  std::optional<std::string> date;  // its file's modification date, "yyyy-mm-dd"
};
LibraryIdentity BusinessLibrary();

// The date that stands for one that cannot be read.
inline constexpr const char* kZeroDate = "1899-12-30";
// The modification date of a file, "yyyy-mm-dd" in local time; nothing when it cannot be read.
std::optional<std::string> FileDate(const std::string& path);
// The current local date and time, and today's date as "yyyy-mm-dd".
double CurrentDate();  // an OLE date
std::string TodayText();

// The FDT bus category of PROFIBUS.
inline constexpr const char* kProfibusCategoryId = "036D1499-387B-11D4-86E1-00E0987270B9";
inline constexpr const char* kProfibusCategoryName = "Profibus";

// A text as UTF-8: unchanged when it is valid UTF-8, else read as Windows-1252.
std::string TextFromFileBytes(const std::string& bytes);
// What a device package's data folder tells about its device type: the first "*.gsd" file in name
// order, then "identdata.dat" (each as TextFromFileBytes); empty without data folder.
std::string DeviceTypeFileText(const std::string& dataPath);
// The path of the data folder's "Device.ico" when it exists and is not empty.
std::optional<std::string> DataFolderIcon(const std::string& dataPath);
// "<fdt:DeviceIcon path="..."/>" with the path escaped.
std::string DeviceIconElement(const std::string& path);

// The content of "DtmSupportedBusCategories.xml" in the folder the information's DataPath names
// (an empty DataPath: the template folder); empty without information or file.
std::string ReadSupportedBusCategories(IDDInformation* information);

// The parts of a device-type template around its first "<fdt:BusCategories>" ...
// "</fdt:BusCategories>" block; without a whole block, all of it is `before`.
struct BusCategoriesSplit {
  std::string before;
  std::string block;
  std::string after;
};
BusCategoriesSplit SplitBusCategories(const std::string& text);

}  // namespace kv::fdtbusiness
