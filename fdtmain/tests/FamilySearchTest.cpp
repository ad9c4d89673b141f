// The family search of the registry, seen through the ProgID the main object ends up with.
#include "fdtmain/tests/MainObjectRig.h"

namespace {

using namespace kv::fdtmain;
using namespace kv::fdtmain::testing;
using kv::ComPtr;

struct FamilySearch : MainObjectRig {
  // The FDTClassName after the main object tried to create its business object for `sub`.
  std::string ProgIdFor(const std::string& sub) {
    const ComPtr<IFDT12BO> p = Properties();
    EXPECT_EQ(p->put_SubDeviceType(sub), S_OK);
    (void)As<IDtmParameter>();  // any interface but IUnknown and IDispatch starts the search
    std::string progId;
    EXPECT_EQ(p->get_FDTClassName(&progId), S_OK);
    return progId;
  }
};

TEST_F(FamilySearch, QualifyingFamiliesByValueOrName) {
  struct Case {
    const char* key;
    std::optional<std::string> family;
    const char* progId;  // "" when the family does not qualify
  } cases[] = {
      {"ORV", "QPB", "ORV.Lib"},
      {"QPB", std::nullopt, "QPB.Lib"},
      {"QPB2", std::nullopt, "QPB2.Lib"},
      {"QPB12", std::nullopt, ""},
      {"QPB", "ORV", ""},
      {"qpb", std::nullopt, ""},
      {"XYZ", "qpb", ""},
      {"QPB", std::string(100, 'Q'), "QPB.Lib"},  // a value too long counts as missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    registry.DeleteKey(HKEY_LOCAL_MACHINE, kDtmsKey);
    AddFamily(c.key, c.family, std::string(c.key) + ".Lib");
    EXPECT_EQ(ProgIdFor(kDevice), c.progId);
    EXPECT_EQ(Properties()->put_FDTClassName(""), S_OK);
  }
}

TEST_F(FamilySearch, ProgIdFromMainLibOrBuiltFromTheKeyName) {
  struct Case {
    std::optional<std::string> mainLib;
    std::string progId;
  } cases[] = {
      {"Vendor.Business", "Vendor.Business"},
      {std::nullopt, "BRVPBQPBFDT12Lib.clsFDT12BusinessObject"},
      {std::string(99, 'M'), std::string(99, 'M')},
      {std::string(100, 'M'), "BRVPBQPBFDT12Lib.clsFDT12BusinessObject"},
  };
  for (const Case& c : cases) {
    registry.DeleteKey(HKEY_LOCAL_MACHINE, kDtmsKey);
    AddFamily("QPB", std::nullopt, c.mainLib);
    EXPECT_EQ(ProgIdFor(kDevice), c.progId);
    EXPECT_EQ(Properties()->put_FDTClassName(""), S_OK);
  }
  // A long family name still makes the whole ProgID.
  registry.DeleteKey(HKEY_LOCAL_MACHINE, kDtmsKey);
  const std::string longName(120, 'F');
  AddFamily(longName, "QPB", std::nullopt);
  EXPECT_EQ(ProgIdFor(kDevice), "BRVPB" + longName + "FDT12Lib.clsFDT12BusinessObject");
}

TEST_F(FamilySearch, SubDeviceTypeMatchesExactlyAndTheFirstFamilyWins) {
  AddFamily("A1", "QPB", "First.Lib", {"Other", kDevice});
  AddFamily("B2", "QPB", "Second.Lib", {kDevice});
  AddFamily("C3", "QPB", "Third.Lib", {"abc"});
  EXPECT_EQ(ProgIdFor(kDevice), "First.Lib");
  EXPECT_EQ(Properties()->put_FDTClassName("Kept.Lib"), S_OK);
  EXPECT_EQ(ProgIdFor("ABC"), "Kept.Lib");  // no match: the ProgID held stays
  EXPECT_EQ(ProgIdFor("abc"), "Third.Lib");
}

TEST_F(FamilySearch, ANameOfTwoHundredCharactersEndsTheEnumeration) {
  AddFamily(std::string(199, 'A'), "QPB", "Short.Lib", {"X"});
  AddFamily(std::string(200, 'B'), "QPB", "Long.Lib", {"Y"});
  AddFamily("C", "QPB", "After.Lib", {"Z", std::string(200, 'S'), "W"});
  EXPECT_EQ(ProgIdFor("X"), "Short.Lib");
  EXPECT_EQ(Properties()->put_FDTClassName(""), S_OK);
  EXPECT_EQ(ProgIdFor("Y"), "");
  EXPECT_EQ(ProgIdFor("Z"), "");
  const std::vector<Family> families = Families();
  ASSERT_EQ(families.size(), 1u);
  EXPECT_EQ(families[0].progId, "Short.Lib");
}

TEST_F(FamilySearch, NoSearchWithoutSubDeviceTypeOrRegistryKey) {
  EXPECT_EQ(ProgIdFor(kDevice), "");  // no DTMs key at all
  AddFamily("ORV", "QPB", "ORV.Lib");
  EXPECT_EQ(Properties()->put_FDTClassName("Held.Lib"), S_OK);
  EXPECT_EQ(ProgIdFor(""), "Held.Lib");
}

}  // namespace
