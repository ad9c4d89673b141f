// A saved real DTM, damaged in every form the frame keeps it (property bag, stream, storage), as
// kvframe opens a project file: the load fails with an error record, the frame hears "Fatal Error
// initializing a dtm from persistant data." with its next call, and the project file stays as it
// was. The undamaged DTM opens and configures with the same parameters.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "fdtmain/CFDT12BO.h"
#include "fdtmain/DtmDataText.h"
#include "frame/FrameProject.h"
#include "frame/ProjectFile.h"
#include "platform/text/Utf16.h"

namespace {

using kv::fdtmain::kRestoreFailedMessage;
using kv::frame::FrameProject;
using kv::frame::PersistKind;
using kv::frame::ProjectFile;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Variant& Property(ProjectFile& file, const std::string& name) {
  for (auto& [key, value] : file.properties)
    if (key == name) return value;
  ADD_FAILURE() << "no property " << name;
  static Variant none;
  return none;
}

// The business object's private data that a bag's InternalDtmData carries, and its replacement.
std::vector<uint8_t> PrivateBytes(ProjectFile& file) {
  return kv::fdtmain::PrivateDataOf(Property(file, "InternalDtmData").Bstr()).value_or(std::vector<uint8_t>{});
}
void SetPrivateBytes(ProjectFile& file, const std::vector<uint8_t>& bytes) {
  Property(file, "InternalDtmData") =
      Variant(kv::Utf8FromUtf16(kv::fdtmain::EncodeDtmData(bytes), kv::Surrogates::Keep));
}
std::u16string PrivateUnits(ProjectFile& file) {
  return kv::Utf16FromUtf8(Property(file, "InternalDtmData").Bstr(), kv::Surrogates::Keep);
}
void SetPrivateUnits(ProjectFile& file, const std::u16string& units) {
  Property(file, "InternalDtmData") = Variant(kv::Utf8FromUtf16(units, kv::Surrogates::Keep));
}

// Where a key's name starts in the private data's bag bytes.
std::size_t KeyAt(const std::vector<uint8_t>& bytes, const std::string& key) {
  const auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
  EXPECT_NE(at, bytes.end()) << key;
  return static_cast<std::size_t>(at - bytes.begin());
}

// Flips one bit of the private data: at the offset `where` finds in its bytes.
std::function<void(ProjectFile&)> FlipPrivate(std::function<std::size_t(const std::vector<uint8_t>&)> where, int bit) {
  return [where = std::move(where), bit](ProjectFile& file) {
    std::vector<uint8_t> bytes = PrivateBytes(file);
    const std::size_t at = where(bytes);
    ASSERT_LT(at, bytes.size());
    bytes[at] ^= static_cast<uint8_t>(1u << bit);
    SetPrivateBytes(file, bytes);
  };
}
std::function<std::size_t(const std::vector<uint8_t>&)> At(std::size_t offset) {
  return [offset](const std::vector<uint8_t>&) { return offset; };
}
// `offset` bytes after the start of a key's name.
std::function<std::size_t(const std::vector<uint8_t>&)> AfterKey(std::string key, std::size_t offset) {
  return [key = std::move(key), offset](const std::vector<uint8_t>& bytes) { return KeyAt(bytes, key) + offset; };
}

// Where the count of InternalDtmData stands in the main object's stream: after the version and
// four tagged values.
std::size_t PrivateCountAt(const std::vector<uint8_t>& stream) {
  std::size_t at = 4;
  for (int value = 0; value < 4; ++value) {
    const uint16_t tag = static_cast<uint16_t>(stream.at(at) | (stream.at(at + 1) << 8));
    at += 2;
    if (tag == VT_I4) {
      at += 4;
    } else {
      uint32_t count = 0;
      for (int i = 0; i < 4; ++i) count |= uint32_t(stream.at(at + i)) << (8 * i);
      at += 4 + count;
    }
  }
  return at + 2;
}

std::vector<uint8_t>& Contents(ProjectFile& file) {
  for (auto& [name, bytes] : file.elements)
    if (name == "Contents") return bytes;
  ADD_FAILURE() << "no Contents";
  static std::vector<uint8_t> none;
  return none;
}

struct DamagedSavedDtm : kv::realdtm::testing::RealDtmTest {};

TEST_F(DamagedSavedDtm, IsRefusedAtLoadAndTheFrameHearsItsMessage) {
  // One configured DTM, saved in the three forms.
  std::map<PersistKind, ProjectFile> good;
  std::string parameters;
  {
    FrameProject project(loop, transmitter, Settings());
    ASSERT_TRUE(project.CreateNew()) << project.Log().Text();
    ASSERT_TRUE(project.ReleaseCommunication());
    for (const PersistKind kind : {PersistKind::Bag, PersistKind::Stream, PersistKind::Storage})
      ASSERT_TRUE(project.Save(kind, good[kind])) << project.Log().Text();
    const auto document = project.GetParameters();
    ASSERT_TRUE(document) << document.message;
    parameters = document.document;
    ASSERT_TRUE(project.Teardown());
  }

  using Damage = std::function<void(ProjectFile&)>;
  const auto stream = [](std::function<void(std::vector<uint8_t>&)> edit) {
    return [edit = std::move(edit)](ProjectFile& file) { edit(file.stream); };
  };
  const auto contents = [](std::function<void(std::vector<uint8_t>&)> edit) {
    return [edit = std::move(edit)](ProjectFile& file) { edit(Contents(file)); };
  };
  const auto flipBit = [](std::function<std::size_t(const std::vector<uint8_t>&)> where, int bit) {
    return [where = std::move(where), bit](std::vector<uint8_t>& bytes) {
      bytes.at(where(bytes)) ^= static_cast<uint8_t>(1u << bit);
    };
  };
  const auto last = [](const std::vector<uint8_t>& bytes) { return bytes.size() - 1; };
  const auto firstDataUnit = [](const std::vector<uint8_t>& bytes) { return PrivateCountAt(bytes) + 4 + 2; };
  // The model's data inside DTMOfflineStatus: after the name, the tag, the lower bound and the
  // length, the record of what is owed to the device (signature, version, count: nothing owed),
  // then the data-set stream.
  const std::size_t owedRecord = std::strlen("DTMOfflineStatus") + 2 + 4 + 4;
  const std::size_t dataSet = owedRecord + 12;
  struct Row {
    const char* what;
    PersistKind kind;
    Damage damage;  // none: the saved DTM as it is
  } rows[] = {
      {"the saved bag", PersistKind::Bag, nullptr},
      {"the saved stream", PersistKind::Stream, nullptr},
      {"the saved storage", PersistKind::Storage, nullptr},
      // Bags: the private data cut, missing, or with one bit flipped where the format tells.
      {"bag: no InternalDtmData", PersistKind::Bag,
       [](ProjectFile& f) { std::erase_if(f.properties, [](const auto& p) { return p.first == "InternalDtmData"; }); }},
      {"bag: private data cut to its header", PersistKind::Bag,
       [](ProjectFile& f) { SetPrivateUnits(f, PrivateUnits(f).substr(0, 1)); }},
      {"bag: private data cut in the middle", PersistKind::Bag,
       [](ProjectFile& f) { SetPrivateUnits(f, PrivateUnits(f).substr(0, PrivateUnits(f).size() / 2)); }},
      {"bag: private data cut before its terminator", PersistKind::Bag,
       [](ProjectFile& f) {
         const std::u16string units = PrivateUnits(f);
         SetPrivateUnits(f, units.substr(0, units.rfind(kv::fdtmain::kDtmDataTerminator)));
       }},
      {"bag: a data unit made even", PersistKind::Bag,
       [](ProjectFile& f) {
         std::u16string units = PrivateUnits(f);
         units[5] ^= 1;
         SetPrivateUnits(f, units);
       }},
      {"bag: a damaged UTF-8 sequence", PersistKind::Bag,
       [](ProjectFile& f) {
         Property(f, "InternalDtmData") = Variant(Property(f, "InternalDtmData").Bstr().substr(1));
       }},
      {"bag: the bag's magic", PersistKind::Bag, FlipPrivate(At(0), 0)},
      {"bag: the count of values", PersistKind::Bag, FlipPrivate(At(6), 1)},
      {"bag: a name's length", PersistKind::Bag, FlipPrivate(At(10), 2)},
      {"bag: the data version", PersistKind::Bag, FlipPrivate(AfterKey("DTMDataVersion", 16), 0)},
      {"bag: a key's name", PersistKind::Bag, FlipPrivate(AfterKey("DTMOfflineStatus", 3), 0)},
      {"bag: a type tag", PersistKind::Bag, FlipPrivate(AfterKey("PROP_DATASETSTATE", 17), 0)},
      {"bag: a data-set state out of range", PersistKind::Bag, FlipPrivate(AfterKey("PROP_DATASETSTATE", 19), 4)},
      {"bag: the owed record's version", PersistKind::Bag,
       FlipPrivate(AfterKey("DTMOfflineStatus", owedRecord + 4), 1)},
      {"bag: the owed record's count", PersistKind::Bag, FlipPrivate(AfterKey("DTMOfflineStatus", owedRecord + 8), 6)},
      {"bag: the data set's version", PersistKind::Bag, FlipPrivate(AfterKey("DTMOfflineStatus", dataSet + 12), 0)},
      {"bag: a record's signature", PersistKind::Bag, FlipPrivate(AfterKey("DTMOfflineStatus", dataSet + 16), 3)},
      // Streams: cut at several points, and bits flipped.
      {"stream: cut inside its version", PersistKind::Stream, stream([](auto& b) { b.resize(3); })},
      {"stream: cut inside a tag", PersistKind::Stream, stream([](auto& b) { b.resize(5); })},
      {"stream: cut inside the private data", PersistKind::Stream, stream([](auto& b) { b.resize(b.size() - 10); })},
      {"stream: without its last byte", PersistKind::Stream, stream([](auto& b) { b.pop_back(); })},
      {"stream: its last byte flipped", PersistKind::Stream, stream(flipBit(last, 0))},
      {"stream: a newer version", PersistKind::Stream, stream(flipBit(At(1), 2))},
      {"stream: the private data's count", PersistKind::Stream, stream(flipBit(PrivateCountAt, 1))},
      {"stream: a data unit made even", PersistKind::Stream, stream(flipBit(firstDataUnit, 0))},
      // Storages: the stream "Contents" damaged, followed by more, or missing.
      {"storage: Contents cut short", PersistKind::Storage, contents([](auto& b) { b.resize(b.size() - 4); })},
      {"storage: a byte after the values", PersistKind::Storage, contents([](auto& b) { b.push_back(0); })},
      {"storage: Contents' last byte flipped", PersistKind::Storage, contents(flipBit(last, 7))},
      {"storage: no Contents", PersistKind::Storage, [](ProjectFile& f) { f.elements.front().first = "Other"; }},
  };

  const std::string path = ::testing::TempDir() + "kv-damaged-dtm.kvp";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ProjectFile saved = good.at(row.kind);
    if (row.damage) row.damage(saved);
    std::string error;
    ASSERT_TRUE(saved.Save(path, error)) << error;
    const std::string before = FileText(path);
    ProjectFile file;
    ASSERT_TRUE(ProjectFile::Load(path, file, error)) << error;

    FrameProject project(loop, transmitter, Settings());
    const auto& log = project.Log();
    project.SetSaveTarget(path, row.kind);  // a save the DTM asks for would land on the file
    const auto opened = project.Open(file);
    if (!row.damage) {
      ASSERT_TRUE(opened) << opened.message << "\n" << log.Text();
      EXPECT_FALSE(log.Find("OnErrorMessage")) << log.Text();
      const auto after = project.GetParameters();
      ASSERT_TRUE(after) << after.message;
      EXPECT_EQ(after.document, parameters);
      EXPECT_TRUE(project.Teardown()) << log.Text();
      continue;
    }
    ASSERT_FALSE(opened) << log.Text();
    EXPECT_NE(opened.message.find(std::string("Load failed with ")), std::string::npos) << opened.message;
    EXPECT_NE(opened.message.find(kRestoreFailedMessage), std::string::npos) << opened.message;  // the error record
    const std::size_t from = log.Size();
    EXPECT_FALSE(project.Environment());
    EXPECT_TRUE(log.Find("OnErrorMessage", from, {project.Settings().tag, kRestoreFailedMessage})) << log.Text();
    EXPECT_FALSE(ContextOf(project));  // no business object is left
    (void)project.Teardown();
    EXPECT_EQ(FileText(path), before);
  }
  std::filesystem::remove(path);
}

}  // namespace
