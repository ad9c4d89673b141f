// The directory service: the directory decoded from byte tables, the request and answer flow of
// loading, block mapping, and one load from the simulated transmitter through the queue.

#include <gtest/gtest.h>

#include "ddmodel/context/tests/ContextRig.h"
#include "devicepackage/tests/PackagePath.h"
#include "devicesim/SimChannel.h"
#include "devicesim/Transmitter.h"
#include "fdtbusiness/comm/DeviceManagement.h"
#include "fdtbusiness/comm/DpV1Documents.h"
#include "fdtbusiness/comm/FdtComm.h"
#include "fdtbusiness/shared/ByteStream.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/tests/BusinessFakes.h"
#include "fdtbusiness/tests/WrapperRig.h"

namespace {

using namespace kv::fdtbusiness;
using Bytes = std::vector<uint8_t>;
using kv::ComPtr;

// Feeds hand-made directory bytes to DeviceDirectory and PBDeviceManagement and checks what they
// decode, request and report. A load asks for the header, then the list object, then further
// objects until the announced entries are there, and with a model also for the block headers; it
// ends in OnLoaded or OnLoadError. LoadRig gives the answers one by one, while the test with the
// simulated transmitter lets them come through the queue in virtual time. Numbers of two bytes
// have the high byte first. ReadAnswer wraps bytes as a read response and takes the blanks out of
// the hex text.
std::string ReadAnswer(const Bytes& bytes) {
  return "<FDT><ReadResponse><fdt:CommunicationData byteArray=\"" +
         kv::fdtbusiness::STRING_UTIL::ReplaceAll(ByteStream(bytes).HexString(), " ", "") + "\"/></ReadResponse></FDT>";
}

// Builds a directory header with its three numbers at bytes 6, 8 and 10 and zeros elsewhere. A
// size below 12 gives a header that is cut short.
Bytes Header(int entries, int firstList, int listEntries, std::size_t size = 12) {
  Bytes b(size, 0);
  auto put = [&](std::size_t at, int v) {
    // A number that does not fit whole is left out: with size 11 the one at byte 10 would need
    // byte 11, so byte 10 stays 0.
    if (at + 1 < b.size()) {
      b[at] = static_cast<uint8_t>(v >> 8);
      b[at + 1] = static_cast<uint8_t>(v);
    }
  };
  put(6, entries);
  put(8, firstList);
  put(10, listEntries);
  return b;
}

// The list object: Physical, Transducer, Function entries (offset, count), then composite entries.
Bytes ListObject(std::array<std::pair<int, int>, 3> lists, const Bytes& entries = {}) {
  // Each list takes four bytes: a fixed 1, the offset in one byte and the count in two. Three
  // lists fill bytes 0 to 11, so the block entries start at byte 12.
  Bytes b;
  for (const auto& [offset, count] : lists) {
    b.push_back(1);
    b.push_back(static_cast<uint8_t>(offset));
    b.push_back(static_cast<uint8_t>(count >> 8));
    b.push_back(static_cast<uint8_t>(count));
  }
  b.insert(b.end(), entries.begin(), entries.end());
  return b;
}

// Three entries of four bytes: slot, start index and a parameter count of two bytes. They read as
// slot 0 from 16 with 60 parameters, slot 0 from 80 with 70, and slot 1 from 16 with 40.
const Bytes kThreeBlocks = {0, 16, 0, 60, 0, 80, 0, 70, 1, 16, 0, 40};

TEST(DeviceDirectoryTest, EntryCountsRoundHalvesToEven) {
  // An entry has four bytes, and a half goes to the even neighbour: 10 bytes are 2.5 and give 2,
  // 14 are 3.5 and give 4, 18 are 4.5 and give 4, 22 are 5.5 and give 6.
  const std::pair<std::size_t, int32_t> cases[] = {{0, 0},  {10, 2}, {12, 3}, {13, 3},
                                                   {14, 4}, {15, 4}, {18, 4}, {22, 6}};
  for (const auto& [bytes, count] : cases) EXPECT_EQ(DeviceDirectory::EntryCount(bytes), count) << bytes;
}

TEST(DeviceDirectoryTest, HeaderAndListsNeedTwelveBytes) {
  EXPECT_FALSE(DeviceDirectory::ReadHeader(Header(6, 1, 3, 11)));
  // Values above 255 show that both bytes of a number are read; a decoder that took just the low
  // byte would return 6 and 1.
  const auto header = DeviceDirectory::ReadHeader(Header(0x0106, 0x0201, 3));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->directoryEntryCount, 0x0106);
  EXPECT_EQ(header->firstListObjectIndex, 0x0201);
  EXPECT_EQ(header->listEntryCount, 3);
  DeviceDirectory directory;
  EXPECT_FALSE(directory.ReadLists(Bytes(10, 0)));
  // Twelve bytes are enough even though offset 9 points far behind them: ReadLists takes offsets
  // and counts as they are, and StoreBlocks is the one that checks them against the data.
  EXPECT_TRUE(directory.ReadLists(ListObject({{{4, 2}, {0, 0}, {9, 0x0102}}})));
  EXPECT_EQ(directory.lists[0].offset, 4);
  EXPECT_EQ(directory.lists[2].blockCount, 0x0102);
}

TEST(DeviceDirectoryTest, BlockEntriesAreCheckedAgainstTheBytes) {
  // An offset counts entries of four bytes from 1, so its first byte is (offset - 1) * 4. Offset 4
  // starts at byte 12, right behind the lists. In the fourth case offset 6 starts at byte 20 and
  // three entries would end at 32, but there are just 24 bytes.
  struct Case {
    std::array<std::pair<int, int>, 3> lists;
    std::size_t extra;  // bytes after the list entries
    bool stored;
  } cases[] = {
      {{{{4, 1}, {5, 1}, {6, 1}}}, 12, true},
      {{{{4, 2}, {0, 0}, {0, 0}}}, 8, true},    // offset 4, count 2: bytes 12 and 16
      {{{{0, 1}, {0, 0}, {0, 0}}}, 12, false},  // offset 0 counts before the first entry
      {{{{4, 1}, {5, 1}, {6, 3}}}, 12, false},  // counts beyond the data
      {{{{255, 1}, {0, 0}, {0, 0}}}, 12, false},
  };
  for (const Case& c : cases) {
    DeviceDirectory directory;
    Bytes bytes = ListObject(c.lists, Bytes(c.extra, 0));
    // Each byte behind the lists holds its own position, so a decoded value tells which byte it
    // came from: the second block starts at byte 16, and its count comes from bytes 18 and 19.
    for (std::size_t i = 12; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    // The lists are accepted in all of these cases, also where the offsets are wrong; the refusal
    // has to come from StoreBlocks.
    ASSERT_TRUE(directory.ReadLists(bytes));
    EXPECT_EQ(directory.StoreBlocks(bytes), c.stored);
    // The second case alone has two blocks in its first list, and it shows that they are read one
    // behind the other.
    if (c.stored && c.lists[0].second == 2) {
      ASSERT_EQ(directory.lists[0].blocks.size(), 2u);
      EXPECT_EQ(directory.lists[0].blocks[0].slot, 12);
      EXPECT_EQ(directory.lists[0].blocks[1].slot, 16);
      EXPECT_EQ(directory.lists[0].blocks[1].parameterCount, 18 * 256 + 19);
    }
  }
}

TEST(DeviceDirectoryTest, MapsBlockAndRelativeIndex) {
  DeviceDirectory directory;
  const Bytes bytes = ListObject({{{4, 1}, {5, 1}, {6, 1}}}, kThreeBlocks);
  ASSERT_TRUE(directory.ReadLists(bytes));
  ASSERT_TRUE(directory.StoreBlocks(bytes));
  // The type picks one of the three lists, the number counts its blocks from 1, and the relative
  // index is added to the start index. Type 0, number 1, relative 13 gives 16 + 13 = 29 in slot 0.
  // Type 3 has no list, and numbers 0 and 2 have no block.
  struct Case {
    int type, number, relative;
    // Whether the relative index is held against the block's parameter count; without the check,
    // 71 in a block of 70 maps to 151.
    bool check;
    MapResult result;
    int slot, index;
  } cases[] = {
      {0, 1, 13, true, MapResult::Mapped, 0, 29},
      {1, 1, 70, true, MapResult::Mapped, 0, 150},            // equal to the count passes
      {1, 1, 71, true, MapResult::IndexBeyondBlock, 0, 151},  // one more fails, slot and index set
      {1, 1, 71, false, MapResult::Mapped, 0, 151},
      {2, 1, 0, true, MapResult::Mapped, 1, 16},
      {2, 0, 1, true, MapResult::Outside, -7, -7},
      {2, 2, 1, true, MapResult::Outside, -7, -7},
      {3, 1, 1, true, MapResult::Outside, -7, -7},
  };
  for (const Case& c : cases) {
    // The preset -7 shows where Map leaves its outputs alone: they stay for Outside, but are set
    // for IndexBeyondBlock.
    int32_t slot = -7, index = -7;
    EXPECT_EQ(directory.Map(c.type, c.number, c.relative, c.check, slot, index), c.result);
    EXPECT_EQ(slot, c.slot);
    EXPECT_EQ(index, c.index);
  }
}

// Loading driven by hand: the service's requests go to a channel that never answers; the test
// gives each answer to reply.
struct LoadRig {
  kv::VirtualLoop loop;
  // Members go in reverse order, so the loop is still current when the service and the channel are
  // destroyed, and still exists when this scope ends.
  kv::ScopedCurrentLoop current{loop};
  ComPtr<businesstest::ScriptedChannel> channel = kv::MakeCom<businesstest::ScriptedChannel>(loop);
  // Shared with the service, which enters its requests here; Reply looks up the record of the last
  // one.
  std::shared_ptr<CommandsInProgress> commands = std::make_shared<CommandsInProgress>();
  PBDeviceManagement service;
  std::vector<std::string> events;

  LoadRig() {
    // The callbacks are in place before Start, because Start already sends the first request.
    service.OnLoaded = [this] { events.push_back("Loaded"); };
    service.OnLoadError = [this](const std::string& message) { events.push_back("Error: " + message); };
    // Enough scripts for the longest test, which sends 255 requests: the header, the list object
    // and 253 further objects.
    channel->scripts.assign(300, {businesstest::ScriptedChannel::Mode::Never, ""});
    // The ampersand in the reference tests the escaping in the request document. With no model
    // context these loads end at the directory; the block structure tests start the service again
    // with one.
    EXPECT_TRUE(service.Start(commands, channel.Get(), "R&1", nullptr));
  }
  // The last request's read address and record.
  std::string LastRequest() const { return channel->documents.back(); }
  // Answers the last request the way a client would and returns what the service says: true while
  // the load goes on or completes, false when it ends in an error.
  bool Reply(const std::string& answer) {
    // The channel notes a call as text, so the prefix is cut off here and the last character is
    // dropped for the lookup in the next line.
    const std::string id = channel->requests.back().substr(std::string("Transaction(PSD-").size());
    auto record = commands->Find(id.substr(0, id.size() - 1));
    EXPECT_NE(record, nullptr);
    // EXPECT does not stop the function, so a missing record must not be used further. The false
    // looks like a refused answer, but the failed check above still marks the test.
    if (!record) return false;
    EXPECT_TRUE(record->isSpecial);
    const bool result = service.reply(id, answer, *record);
    // The record has to be finished after a refused answer too, not just after a good one.
    EXPECT_TRUE(record->Finished);
    return result;
  }
};

TEST(DirectoryLoadTest, HeaderThenListObjectThenLoaded) {
  LoadRig rig;
  EXPECT_EQ(rig.LastRequest(),
            "<?xml version=\"1.0\"?>\r\n<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
            "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\r\n<ReadRequest slot=\"1\" index=\"0\" "
            "communicationReference=\"R&amp;1\"/>\r\n</FDT>");
  // The header announces 6 entries with the list object at index 1. The lists make up 3 of them
  // and the blocks the other 3.
  EXPECT_TRUE(rig.Reply(ReadAnswer(Header(6, 1, 3))));
  EXPECT_NE(rig.LastRequest().find("slot=\"1\" index=\"1\""), std::string::npos);
  EXPECT_TRUE(rig.Reply(ReadAnswer(ListObject({{{4, 1}, {5, 1}, {6, 1}}}, kThreeBlocks))));
  // The list object has 24 bytes, which are 6 entries as announced, so no further object is asked
  // for.
  EXPECT_EQ(rig.events, (std::vector<std::string>{"Loaded"}));
  EXPECT_EQ(rig.service.GetState(), PBDeviceManagement::kLoaded);
  // The third list has offset 6, byte 20, where the block in slot 1 from index 16 stands.
  EXPECT_EQ(rig.service.Directory().lists[2].blocks.at(0).startIndex, 16);
  // Later answers find no state to go with.
  EXPECT_FALSE(rig.Reply(ReadAnswer(Header(6, 1, 3))));
  // The number is the state the service was in, here the loaded one.
  EXPECT_EQ(rig.events.back(), "Error: unexpected state=5");
}

TEST(DirectoryLoadTest, EntriesSplitOverFurtherObjects) {
  LoadRig rig;
  // With the list object at index 3, a further object is expected at index 4.
  rig.Reply(ReadAnswer(Header(6, 3, 3)));
  rig.Reply(ReadAnswer(ListObject({{{4, 1}, {5, 1}, {6, 1}}}, {0, 16})));  // 14 bytes: 3.5 rounds to 4 entries
  EXPECT_NE(rig.LastRequest().find("index=\"4\""), std::string::npos);
  rig.Reply(ReadAnswer({0, 60, 0, 80, 0, 70, 1, 16, 0, 40}));  // 10 bytes: 2.5 rounds to 2 entries
  EXPECT_EQ(rig.events, (std::vector<std::string>{"Loaded"}));
  // The first object ends in the middle of a block entry, so the bytes must be joined before the
  // blocks are read. In the joined bytes the second list's entry starts at byte 16 and holds start
  // index 80.
  EXPECT_EQ(rig.service.Directory().lists[1].blocks.at(0).startIndex, 80);
}

TEST(DirectoryLoadTest, FaultyDirectoriesEndWithTheLoadError) {
  const std::string text =
      "The device has no or sends inconsistent directory information.\r\n"
      "Further communication with the device is not possible.";
  {
    LoadRig rig;
    EXPECT_FALSE(rig.Reply(ReadAnswer(Header(6, 1, 3, 11))));
    // A header that is too short is shown in the message as hex bytes; the other cases here report
    // the plain text.
    EXPECT_EQ(rig.events, (std::vector<std::string>{"Error: " + text + "\r\n00 00 00 00 00 00 00 06 00 01 00"}));
  }
  {
    LoadRig rig;  // bytes with a stray character are no bytes, as on the transactions' road
    EXPECT_FALSE(rig.Reply(
        "<FDT><ReadResponse><fdt:CommunicationData byteArray=\"0000000000?0000600010003\"/></ReadResponse></FDT>"));
    EXPECT_EQ(rig.events, (std::vector<std::string>{"Error: " + text}));
  }
  {
    LoadRig rig;  // a read error: state 6 and the load error
    EXPECT_FALSE(rig.Reply("<FDT><ReadResponse errorCode=\"1F\"/></FDT>"));
    EXPECT_EQ(rig.service.GetState(), PBDeviceManagement::kError);
    EXPECT_EQ(rig.events, (std::vector<std::string>{"Error: " + text}));
  }
  {
    LoadRig rig;  // offsets outside the bytes
    rig.Reply(ReadAnswer(Header(6, 1, 3)));
    // Offset 6 with 9 blocks runs from byte 20 to 56, but the object has just 24 bytes.
    EXPECT_FALSE(rig.Reply(ReadAnswer(ListObject({{{4, 1}, {5, 1}, {6, 9}}}, kThreeBlocks))));
    EXPECT_EQ(rig.events, (std::vector<std::string>{"Error: " + text}));
  }
  {
    LoadRig rig;  // an undecodable further object is reported, not a silent stop
    // 9 entries are announced and the list object below brings 3, so the service asks for another
    // object. That answer has no byte array at all.
    rig.Reply(ReadAnswer(Header(9, 1, 3)));
    rig.Reply(ReadAnswer(ListObject({{{4, 1}, {5, 1}, {6, 1}}})));
    EXPECT_FALSE(rig.Reply("<FDT><ReadResponse/></FDT>"));
    EXPECT_EQ(rig.events, (std::vector<std::string>{"Error: " + text}));
  }
  {
    LoadRig rig;  // a directory that never fills ends at the last index of slot 1
    // 60000 is out of reach here: the list object brings 3 entries, and an answer with an empty
    // byte array adds none. Such an answer is no error in itself, so the service asks for the next
    // index.
    rig.Reply(ReadAnswer(Header(60000, 1, 3)));
    rig.Reply(ReadAnswer(ListObject({{{4, 1}, {5, 1}, {6, 1}}})));
    int replies = 0;
    // The limit of 400 ends the test if the service should never give up.
    while (rig.events.empty() && replies < 400) {
      rig.Reply(ReadAnswer({}));
      ++replies;
    }
    // The header took index 0 and the list object index 1, so the further objects run from 2 to
    // 254, which makes 253 answers.
    EXPECT_EQ(replies, 253);
    EXPECT_EQ(rig.events, (std::vector<std::string>{"Error: " + text}));
  }
}

// The real transmitter behind SimChannel, the queue and a client that hands the service's answers
// to it, on the real device package.
TEST(DirectoryLoadTest, LoadsTheSimulatedTransmittersDirectory) {
  contexttest::ContextRig model(packagetest::PackageLibraryPath());
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current(loop);
  auto transmitter = std::make_shared<kv::devicesim::Transmitter>();
  ComPtr<kv::devicesim::SimChannel> channel = kv::devicesim::CreateSimChannel(loop, transmitter);
  auto business = kv::MakeCom<businesstest::FakeBusinessObject>();
  auto client = kv::MakeCom<businesstest::FakeCommClient>();
  client->context = model.context;
  auto queue = kv::MakeCom<clsFDTComm>(&loop);
  queue->SetCommunicationDTM(channel.Get());
  queue->SetDtmObject(business.Get());
  // The queue already has the business object, and this gives the business object its way back to
  // the queue. The link is taken off at the end of the test.
  business->sink = queue.Get();

  auto commands = std::make_shared<CommandsInProgress>();
  PBDeviceManagement service;
  std::vector<std::string> events;
  service.OnLoaded = [&] { events.push_back("Loaded"); };
  service.OnLoadError = [&](const std::string& message) { events.push_back("Error: " + message); };
  ASSERT_TRUE(service.ISrequired(model.context.Get()));
  client->checkState = ccsConnecting;
  // Stands in for the client's dispatch. The connect answer starts the load, since the
  // communication reference is taken from the queue at that point; later answers go to the service
  // by their record.
  client->onAnswer = [&](const std::string& kind, const std::string& id, const std::string& document) {
    if (kind == "Connect") {
      client->checkState = ccsCheckRequest;
      EXPECT_TRUE(service.Start(commands, queue.Get(), queue->CommunicationReference(), model.context.Get()));
    } else if (kind == "Transaction") {
      // Removes the record where LoadRig just looks it up, so the container must be empty once the
      // load is through.
      auto record = commands->Remove(id);
      // An unknown id gives no record and is passed over, as is a record that is not one of the
      // service's own requests.
      if (record && record->isSpecial) service.reply(id, document, *record);
    }
    return S_OK;
  };
  kv::devicesim::Request connect;
  connect.kind = kv::devicesim::RequestKind::Connect;
  connect.api = 0;
  connect.busAddress = 5;
  VARIANT_BOOL taken;
  ASSERT_EQ(queue->ConnectRequest(client.Get(), "C", "", kv::devicesim::WriteRequest(connect), &taken), S_OK);
  // Just the connect was sent by hand. The reads follow from one callback to the next while the
  // virtual clock moves, so nothing waits in real time.
  loop.AdvanceTime(10000);
  ASSERT_EQ(events, (std::vector<std::string>{"Loaded"}));
  EXPECT_TRUE(commands->Empty());
  // The simulated memory layout is the reference. Each block is asked for the relative index equal
  // to its count, the highest one the check lets through.
  for (const kv::devicesim::BlockLayout& block : transmitter->GetMemory().Layout().blocks) {
    int32_t slot = -1, index = -1;
    EXPECT_EQ(service.Directory().Map(static_cast<int32_t>(block.type), block.number, block.count, true, slot, index),
              MapResult::Mapped);
    EXPECT_EQ(slot, block.slot);
    EXPECT_EQ(index, block.start + block.count);
  }
  // Every block-addressed command of the package maps to the transmitter's own address.
  ComPtr<ICDDDefinitionSet> definitions;
  ASSERT_EQ(model.Status(i_ddmaTOnline)->get_DefinitionSet(1, definitions.ReleaseAndGetAddressOf()), S_OK);
  int mapped = 0;
  for (const ComPtr<ICDDDefinition>& definition : Elements<ICDDDefinition>(definitions.Get())) {
    ComPtr<ICDDCommand> command;
    ASSERT_EQ(model.model->get_Command(i_ddmaTOnline, definition.Get(), command.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ICDDBlock> block;
    // Definitions without a command, and commands without a block, have no block address to
    // compare and are left out.
    if (!command || FAILED(command->get_Block(block.ReleaseAndGetAddressOf())) || !block) continue;
    i_enumDDBlockType type{};
    int32_t number = 0, relative = 0;
    ComPtr<ICDDIndex> index;
    ASSERT_EQ(block->get_Type(&type), S_OK);
    ASSERT_EQ(block->get_Number(&number), S_OK);
    ASSERT_EQ(command->get_Index(index.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(index->get_Number(&relative), S_OK);
    // The transmitter works out the address from type, number and relative index by itself, while
    // MapBlock below gets the command and goes through the loaded directory; the two must agree.
    const auto address =
        transmitter->GetMemory().AddressOf(static_cast<kv::devicesim::BlockType>(type), number, relative);
    ASSERT_TRUE(address);
    int32_t slot = -1, absolute = -1;
    EXPECT_TRUE(service.MapBlock(command.Get(), slot, absolute));
    EXPECT_EQ(std::make_pair(slot, absolute), *address);
    ++mapped;
  }
  // Guards against an empty pass: if the loop skipped every definition, its checks would never
  // run.
  EXPECT_GT(mapped, 100);
  EXPECT_EQ(events, (std::vector<std::string>{"Loaded"}));
  // Takes the link back to the queue off before the objects go out of scope, and the channel is
  // closed while its loop still exists.
  business->sink = nullptr;
  channel->Close();
}

}  // namespace

namespace {

// The block headers go into __BRV__BlockStructure: read from each block's first parameter, a
// number the variable refuses becomes 250, an undecodable header is skipped, entries without a
// block get 250, and blocks beyond the entries are not read.
TEST(BlockStructureTest, BlockHeadersFillTheBlockStructure) {
  contexttest::ContextRig model(businesstest::BlockPackagePath());
  LoadRig rig;
  ASSERT_TRUE(rig.service.ISrequired(model.context.Get()));
  // The rig's constructor has already started a load without a model. The events are cleared and
  // the load starts over with the model, which brings in the block headers.
  rig.events.clear();
  ASSERT_TRUE(rig.service.Start(rig.commands, rig.channel.Get(), "R", model.context.Get()));
  // 5 entries are the 3 lists and 2 blocks, so the list object below, with 20 bytes, completes the
  // directory.
  rig.Reply(ReadAnswer(Header(5, 1, 3)));
  // Physical block in slot 0 from index 16, transducer block in slot 2 from index 40.
  EXPECT_TRUE(rig.Reply(ReadAnswer(ListObject({{{4, 1}, {5, 1}, {0, 0}}}, {0, 16, 0, 20, 2, 40, 0, 30}))));
  // The directory is complete, but the load is not reported yet: the block headers are read first.
  EXPECT_EQ(rig.service.GetState(), PBDeviceManagement::kBlockHeaders);
  EXPECT_NE(rig.LastRequest().find("slot=\"0\" index=\"16\""), std::string::npos);
  // The second byte goes to BT_1, the third to PC_1 and the fourth to CL_1, as the values below
  // show.
  EXPECT_TRUE(rig.Reply(ReadAnswer({0xFF, 5, 7, 0x21})));
  EXPECT_NE(rig.LastRequest().find("slot=\"2\" index=\"40\""), std::string::npos);
  // The same answer ends a load when a directory object is expected. For a block header it is
  // accepted, and the load goes on to its end.
  EXPECT_TRUE(rig.Reply("<FDT><ReadResponse/></FDT>"));
  EXPECT_EQ(rig.events, (std::vector<std::string>{"Loaded"}));
  // Reads a variable back from the online data set; -1 means that no value could be had, which
  // none of the expected numbers is.
  const auto value = [&](const char* name) {
    ComPtr<ICDDVariable> variable;
    EXPECT_EQ(model.model->get_Variable(i_ddmaTOnline, model.Definition(name, i_ddmaTOnline).Get(),
                                        variable.ReleaseAndGetAddressOf()),
              S_OK);
    ComPtr<ICDDCommonVariant> v;
    int32_t number = -1;
    if (variable && SUCCEEDED(variable->get_Value(v.ReleaseAndGetAddressOf())) && v) (void)v->get_Long(&number);
    return number;
  };
  EXPECT_EQ(value("BT_1"), 5);
  EXPECT_EQ(value("PC_1"), 250);  // 7 is no legal parent class
  EXPECT_EQ(value("CL_1"), 0x21);
  // Neither the header's numbers nor 250 went into the second entry, so its variables keep the
  // values they had before.
  EXPECT_EQ(value("BT_2"), 0);  // skipped
  EXPECT_EQ(value("PC_2"), 1);
  // There are two blocks, so the third entry has none and is filled with 250.
  EXPECT_EQ(value("BT_3"), 250);
  EXPECT_EQ(value("PC_3"), 250);
  EXPECT_EQ(value("CL_3"), 250);
}

TEST(BlockStructureTest, BlocksBeyondTheEntriesAreNotRead) {
  contexttest::ContextRig model(businesstest::BlockPackagePath());
  LoadRig rig;
  ASSERT_TRUE(rig.service.ISrequired(model.context.Get()));
  ASSERT_TRUE(rig.service.Start(rig.commands, rig.channel.Get(), "R", model.context.Get()));
  // 7 entries are the 3 lists and 4 blocks. The second list has offset 6, byte 20, behind the two
  // blocks of the first.
  rig.Reply(ReadAnswer(Header(7, 1, 3)));
  rig.Reply(ReadAnswer(ListObject({{{4, 2}, {6, 2}, {0, 0}}}, {0, 16, 0, 9, 0, 30, 0, 9, 1, 16, 0, 9, 1, 30, 0, 9})));
  // The request for the first block header is already out and counted here. The first two answers
  // below each bring one more, and the third ends the load.
  const std::size_t before = rig.channel->requests.size();
  for (int block = 0; block < 3; ++block) rig.Reply(ReadAnswer({0, 1, 1, 1}));
  EXPECT_EQ(rig.channel->requests.size(), before + 2);  // the first and two more, never the fourth
  EXPECT_EQ(rig.events, (std::vector<std::string>{"Loaded"}));
}

}  // namespace

namespace {

// The request and answer of the package's transactions, block-addressed through the directory.
TEST(TransactionDocumentTest, PackageTransactionsThroughTheDirectory) {
  contexttest::ContextRig model(packagetest::PackageLibraryPath());
  auto main = kv::MakeCom<contexttest::FakeCommunication>();
  model.SetOnline();
  model.Install(main.Get(), i_brvMCommunicate);
  // Installing the communication object must have handed it the callback, which the calls below
  // need to build requests and take answers.
  ASSERT_TRUE(main->callBack);
  LoadRig rig;
  rig.Reply(ReadAnswer(Header(6, 1, 3)));
  // Physical block in slot 0 from 16, transducer block in slot 1 from 20, function block in slot 1 from 100.
  rig.Reply(ReadAnswer(ListObject({{{4, 1}, {5, 1}, {6, 1}}}, {0, 16, 0, 60, 1, 20, 0, 70, 1, 100, 0, 40})));
  ASSERT_EQ(rig.events, (std::vector<std::string>{"Loaded"}));

  // Finds the command that reads or writes the variable with the given id, which is how the engine
  // would pick it.
  const auto transaction = [&](int32_t variable, bool write) {
    ComPtr<ICDDDefinition> definition;
    EXPECT_EQ(model.Status(i_ddmaTOnline)->get_DefinitionById(variable, definition.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ICDDTransactionDef> found;
    if (write)
      EXPECT_EQ(model.model->FindWriteCommand(i_ddmaTOnline, definition.Get(), nullptr, found.ReleaseAndGetAddressOf()),
                S_OK);
    else
      EXPECT_EQ(model.model->FindReadCommand(i_ddmaTOnline, definition.Get(), nullptr, found.ReleaseAndGetAddressOf()),
                S_OK);
    return found;
  };
  // Starts with a refusal, so the kNone expected below must have been written by the call.
  RequestRefusal refusal = RequestRefusal::kUnmapped;
  // The diagnosis: physical block, relative index 13.
  ComPtr<ICDDTransactionDef> read = transaction(32, false);
  ASSERT_TRUE(read);
  const std::string request = PreExecuteCommand(read.Get(), &rig.service, main->callBack.Get(), "REF", refusal);
  EXPECT_EQ(refusal, RequestRefusal::kNone);
  // The physical block starts at index 16 in slot 0, so relative index 13 becomes 16 + 13 = 29.
  EXPECT_EQ(request, BuildReadRequest(0, 29, "REF"));
  // A transaction the engine has not prepared takes no reply bytes: a failed read.
  EXPECT_FALSE(
      PostExecuteCommand(read.Get(), main->callBack.Get(),
                         "<FDT><ReadResponse><fdt:CommunicationData byteArray=\"00000003\"/></ReadResponse></FDT>"));
  i_enumDDBuiltinResponses result{};
  // The preset differs from both expected codes, so the 0 below must come from the transaction.
  int32_t code = -9;
  EXPECT_EQ(read->get_CommunicationResult(&result), S_OK);
  EXPECT_EQ(read->get_CommandResponseCode(&code), S_OK);
  EXPECT_EQ(static_cast<int32_t>(result), -1);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(PostExecuteCommand(read.Get(), main->callBack.Get(), "<FDT><ReadResponse errorCode=\"B5\"/></FDT>"));
  EXPECT_EQ(read->get_CommunicationResult(&result), S_OK);
  EXPECT_EQ(read->get_CommandResponseCode(&code), S_OK);
  // An error answer has its own result, -4, apart from the -1 of unusable bytes. The errorCode
  // text is read as hex: B5 becomes 181.
  EXPECT_EQ(static_cast<int32_t>(result), -4);
  EXPECT_EQ(code, 0xB5);
  // A write whose request frame the engine does not give is not sent.
  ComPtr<ICDDTransactionDef> write = transaction(60, true);
  ASSERT_TRUE(write);
  // The refusal names the frame and not the address, so callers can tell the two causes of an
  // empty request apart.
  EXPECT_EQ(PreExecuteCommand(write.Get(), &rig.service, main->callBack.Get(), "REF", refusal), "");
  EXPECT_EQ(refusal, RequestRefusal::kFrameRefused);
  // Outside the directory nothing is built.
  PBDeviceManagement empty;
  EXPECT_EQ(PreExecuteCommand(read.Get(), &empty, main->callBack.Get(), "REF", refusal), "");
  EXPECT_EQ(refusal, RequestRefusal::kUnmapped);
  // Takes the fake communication object off the context before both go out of scope.
  EXPECT_EQ(model.context->SetMainCommunicationObject(nullptr), S_OK);
}

}  // namespace
