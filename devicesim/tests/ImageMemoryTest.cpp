/*
 * Checks the device image, the memory built from it and the directory the memory presents. Images
 * are parsed from text or taken from the built-in default, then compared as blocks and parameter
 * bytes. Memory is exercised along two paths: Read and Write take a slot and absolute index and
 * apply the device's checks, while Peek and Poke take a block and relative index and reach the
 * stored bytes. The directory tests read it back through DecodeDirectory, which works on bytes
 * alone and so judges the layout independently.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "devicesim/Hex.h"
#include "devicesim/Image.h"
#include "devicesim/Memory.h"
#include "devicesim/tests/DirectoryDecoder.h"

namespace kv::devicesim {
namespace {

// Turns hex text, with or without spaces, into bytes. Bad text fails the test but does not stop
// it, and whatever was parsed is returned.
std::vector<uint8_t> Bytes(std::string_view hex) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(ParseHex(hex, out, true)) << hex;
  return out;
}

TEST(Image, TheBuiltInImageIsTheDataFile) {
  // Binary mode keeps the line ends as they are, since the text is compared byte for byte.
  std::ifstream in(KV_DEVICESIM_IMAGE_PATH, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(DefaultImageText(), text.str());
  Image loaded;
  std::string error;
  ASSERT_TRUE(Image::Load(KV_DEVICESIM_IMAGE_PATH, loaded, error)) << error;
  EXPECT_EQ(loaded, DefaultImage());
}

TEST(Image, TheSmallLayoutHoldsTheIdentityAndTheBlocksWhereTheyBelong) {
  const Image& image = DefaultImage();
  // Block type, number, slot, start index and parameter count, in that order.
  const BlockLayout expected[] = {
      {BlockType::Physical, 1, 0, 16, 32}, {BlockType::Transducer, 1, 0, 60, 32}, {BlockType::Function, 1, 1, 16, 34}};
  // Stops here on a mismatch, because the loop indexes both lists.
  ASSERT_EQ(image.blocks.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(image.blocks[i], expected[i]);
  const Memory memory(image);
  EXPECT_EQ(memory.Peek(BlockType::Physical, 1, 10), Bytes("00 26")) << "manufacturer id 38";
  EXPECT_EQ(memory.Peek(BlockType::Physical, 1, 0)->size(), 20u) << "block header";
  EXPECT_EQ(memory.Peek(BlockType::Physical, 1, 2)->size(), 32u) << "tag";
  EXPECT_EQ(memory.Peek(BlockType::Physical, 1, 13)->size(), 4u) << "diagnosis";
  EXPECT_EQ(memory.Peek(BlockType::Physical, 1, 14)->size(), 6u) << "diagnosis extension";
  // The absolute index is the block's start plus the relative one: 16 + 10 = 26.
  EXPECT_EQ(memory.Read(0, 16 + 10).bytes, Bytes("00 26"));
  // The transducer block starts at 60 in the same slot, so its relative index 8 lies at 68.
  EXPECT_EQ(memory.Read(0, 60 + 8).bytes, Bytes("3F 81 A9 FC")) << "f32 1.013, big-endian";
  EXPECT_EQ(memory.Read(1, 16 + 5).bytes, Bytes("08"));
}

TEST(Image, ValuesBecomeBigEndianBytes) {
  Image image;
  std::string error;
  // The second parameter line ends in a carriage return and a newline, which must be accepted too.
  ASSERT_TRUE(
      Image::Parse("block Function 1 slot 2 start 0 parameters 5\n"
                   "param Function 1 1 rw u8:0xFF u16:258 u32:1 i8:-1 i16:-2 i32:-3\n"
                   "param Function 1 2 r f32:-1.5 hex:0a0B text:5:\"a\\\"b\"\r\n",
                   "t", image, error))
      << error;
  ASSERT_EQ(image.parameters.size(), 2u);
  EXPECT_TRUE(image.parameters[0].writable);
  // One group per value: 258 is 0x0102, and negative numbers are two's complement of their width,
  // so i16 -2 becomes FFFE.
  EXPECT_EQ(image.parameters[0].bytes, Bytes("FF 0102 00000001 FF FFFE FFFFFFFD"));
  // -1.5 is BFC00000 as a 32-bit float. The text a"b takes three bytes and is padded with two
  // spaces to its stated length of 5.
  EXPECT_EQ(image.parameters[1].bytes, Bytes("BFC00000 0A0B 61 22 62 20 20"));
  Image back;
  // Writing the image out and parsing it again must give an equal image.
  ASSERT_TRUE(Image::Parse(image.ToText(), "back", back, error)) << error;
  EXPECT_EQ(back, image);
}

TEST(Image, BadLinesAreRefusedNamingFileAndLine) {
  const std::string blocks = "block Physical 1 slot 0 start 16 parameters 32\n";
  // The limits follow from the addressing: start 250 leaves room for 4 parameters up to index 254,
  // and Physical 1 covers 16 to 48, so a block starting at 40 in its slot overlaps it. The last
  // case passes an explicit length, as a plain C string would end at the zero byte.
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"blok Physical 1\n", "img:1: unknown line \"blok\""},
      {"block Physical 1 slot 0 start 16\n", "img:1: expected: block TYPE"},
      {"block Sensor 1 slot 0 start 16 parameters 3\n", "img:1: unknown block type \"Sensor\""},
      {"block Physical 2 slot 0 start 16 parameters 3\n", "img:1: Physical 2 comes before Physical 1"},
      {"block Physical 1 slot 255 start 16 parameters 3\n", "img:1: slot 255 is outside 0 to 254"},
      {"block Physical 1 slot 0 start 250 parameters 5\n", "img:1: parameter count 5 is outside 0 to 4"},
      {"block Physical 1 slot 1 start 2 parameters 5\n", "img:1: the block overlaps the directory"},
      {blocks + "block Function 1 slot 0 start 40 parameters 5\n", "img:2: the block overlaps Physical 1"},
      {blocks + blocks, "img:2: Physical 1 is named twice"},
      {"\n# comment\nparam Physical 1 2 r u8:1\n", "img:3: Physical 1 has no block line"},
      {blocks + "param Physical 1 2 r u8:1\nblock Function 1 slot 2 start 0 parameters 1\n",
       "img:3: blocks come before the parameters"},
      {blocks + "param Physical 1 33 r u8:1\n", "img:2: relative index 33 is outside 0 to 32"},
      {blocks + "param Physical 1 2 w u8:1\n", "img:2: access \"w\" is neither r nor rw"},
      {blocks + "param Physical 1 2 r\n", "img:2: expected: param"},
      {blocks + "param Physical 1 2 r u8:256\n", "img:2: u8 256 is outside 0 to 255"},
      {blocks + "param Physical 1 2 r u16:x\n", "img:2: u16 \"x\" is not a number"},
      {blocks + "param Physical 1 2 r f32:nan\n", "img:2: f32 \"nan\" is not a finite number"},
      {blocks + "param Physical 1 2 r hex:ABC\n", "img:2: hex \"ABC\" is not pairs of hex digits"},
      {blocks + "param Physical 1 2 r text:2:\"abc\"\n", "img:2: text of 3 bytes does not fit 2"},
      {blocks + "param Physical 1 2 r text:2:\"a\n", "img:2: a text has no closing quote"},
      {blocks + "param Physical 1 2 r text:3:\"a\\n\"\n", "img:2: only \\\" and \\\\ may be escaped"},
      {blocks + "param Physical 1 2 r number:1\n", "img:2: unknown value kind \"number\""},
      {blocks + "param Physical 1 2 r text:240:\"\" u8:1\n", "img:2: a parameter holds at most 240 bytes"},
      {blocks + "param Physical 1 2 r u8:1\nparam Physical 1 2 r u8:2\n",
       "img:3: relative index 2 of Physical 1 is given twice"},
      {blocks + std::string("param Physical 1 2 r u8:1\0", 27), "img:2: the line holds a zero byte"},
  };
  for (const Case& c : cases) {
    Image image;
    std::string error;
    EXPECT_FALSE(Image::Parse(c.text, "img", image, error)) << c.text;
    // Compares the beginning of the message, so the expected texts may leave out its tail.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error << "\nwanted: " << c.error;
  }
  std::string error;
  Image image;
  // A file that cannot be opened has no line to name, so the message carries just the path.
  EXPECT_FALSE(Image::Load("/nonexistent/transmitter.txt", image, error));
  EXPECT_EQ(error, "/nonexistent/transmitter.txt: cannot be read");
}

TEST(Memory, AccessesAreCheckedAsTheDeviceChecksThem) {
  // One memory serves all cases in turn. Of the writes only the last is accepted, so the refused
  // ones before it must leave no trace.
  Memory memory(DefaultImage());
  // The cases also pin which check wins: writing 0027 has the right length but is refused for
  // access, and an unknown slot is reported whatever the bytes are.
  struct Case {
    int32_t slot, index;
    const char* bytes;  // written, or null for a read
    uint32_t code;
  } cases[] = {
      {0, 16 + 2, nullptr, 0},                    // tag
      {5, 0, nullptr, kErrorUnknownSlot},         // no block in slot 5
      {0, 16 + 20, nullptr, kErrorUnknownIndex},  // relative index 20 holds nothing
      {0, 254, nullptr, kErrorUnknownIndex},
      {1, 4, nullptr, kErrorUnknownIndex},  // beyond the directory
      {1, 0, "00", kErrorAccessRefused},    // the directory is read-only
      {1, 1, "00", kErrorAccessRefused},
      {0, 16 + 10, "0027", kErrorAccessRefused},  // manufacturer id is read-only
      {0, 16 + 4, "0102", kErrorWrongLength},     // alert key has one byte
      {0, 16 + 4, "", kErrorWrongLength},
      {7, 0, "01", kErrorUnknownSlot},
      {0, 16 + 21, "01", kErrorUnknownIndex},
      {0, 16 + 4, "2A", 0},
  };
  for (const Case& c : cases) {
    // Tests the pointer, not the text: an empty string is a write of no bytes, and null is a read.
    const uint32_t code =
        c.bytes ? memory.Write(c.slot, c.index, Bytes(c.bytes)) : memory.Read(c.slot, c.index).errorCode;
    EXPECT_EQ(code, c.code) << c.slot << "/" << c.index;
  }
  // Confirms that the accepted write at the end of the list was stored.
  EXPECT_EQ(memory.Read(0, 16 + 4).bytes, Bytes("2A"));
}

TEST(Memory, ATargetModeWriteSetsTheActualMode) {
  Memory memory(DefaultImage());
  // The mode 80 is one that all three block types accept.
  for (BlockType type : kBlockTypes) {
    // Relative index 5 holds the target mode and 6 the actual mode. For the function block, 5 lies
    // at slot 1, index 21.
    const auto target = memory.AddressOf(type, 1, 5);
    ASSERT_TRUE(target);
    EXPECT_EQ(memory.Write(target->first, target->second, Bytes("80")), 0u);
    const auto mode = memory.Peek(type, 1, 6);
    ASSERT_TRUE(mode);
    EXPECT_EQ((*mode)[0], 0x80) << BlockTypeName(type);
    // The actual mode parameter has three bytes; the write must not change its size.
    EXPECT_EQ(mode->size(), 3u);
  }
}

// A target mode is one mode the block permits; anything else is refused and changes nothing.
TEST(Memory, ATargetModeTheBlockDoesNotPermitIsRefused) {
  struct Case {
    BlockType type;
    const char* mode;
    uint32_t code;
  };
  // 88 is 80 and 08 combined, so it is refused although the function block accepts either alone.
  const Case cases[] = {
      {BlockType::Physical, "10", kErrorInvalidRange},  // MAN: the function block's only
      {BlockType::Transducer, "10", kErrorInvalidRange}, {BlockType::Function, "10", 0},
      {BlockType::Function, "88", kErrorInvalidRange},  // two modes at once
      {BlockType::Function, "00", kErrorInvalidRange},   {BlockType::Physical, "01", kErrorInvalidRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(BlockTypeName(c.type)) + " " + c.mode);
    // A new memory per case, so that an accepted mode does not become the starting point of the
    // next.
    Memory fresh(DefaultImage());
    const auto target = fresh.AddressOf(c.type, 1, 5);
    ASSERT_TRUE(target);
    EXPECT_EQ(fresh.Write(target->first, target->second, Bytes(c.mode)), c.code);
    // After a refusal the mode is still 08, the one the default image starts with.
    const uint8_t expected = c.code == 0 ? Bytes(c.mode)[0] : 0x08;
    EXPECT_EQ(fresh.Peek(c.type, 1, 5), std::vector<uint8_t>{expected});
    EXPECT_EQ((*fresh.Peek(c.type, 1, 6))[0], expected) << "the actual mode follows the target";
  }
}

// While its block is out of service, a value reads with the status "bad, out of service"; the
// value itself and the stored status stay, and come back with the block.
TEST(Memory, AValueOfABlockOutOfServiceHasABadStatus) {
  Memory memory(DefaultImage());
  // The value parameter is five bytes long, with the status in the last one.
  const auto out = memory.AddressOf(BlockType::Function, 1, 10);
  // A value of another block, to show that the mode of one block does not touch the others.
  const auto primary = memory.AddressOf(BlockType::Transducer, 1, 19);
  const auto functionTarget = memory.AddressOf(BlockType::Function, 1, 5);
  ASSERT_TRUE(out && primary && functionTarget);
  const std::vector<uint8_t> good = memory.Read(out->first, out->second).bytes;
  ASSERT_EQ(good.size(), 5u);
  EXPECT_EQ(good.back(), 0x80);
  ASSERT_EQ(memory.Write(functionTarget->first, functionTarget->second, Bytes("80")), 0u);
  // Four bytes must stay equal and only the status may differ.
  std::vector<uint8_t> bad = good;
  bad.back() = 0x1C;
  EXPECT_EQ(memory.Read(out->first, out->second).bytes, bad);
  EXPECT_EQ(memory.Read(primary->first, primary->second).bytes.back(), 0x80) << "the transducer block is in AUTO";
  // Read puts in the status while answering; Peek shows what is stored.
  EXPECT_EQ(memory.Peek(BlockType::Function, 1, 10), good) << "the stored status stays";
  // Back to 08, after which the original status must reappear without having been written.
  ASSERT_EQ(memory.Write(functionTarget->first, functionTarget->second, Bytes("08")), 0u);
  EXPECT_EQ(memory.Read(out->first, out->second).bytes, good);
}

TEST(Memory, PeekAndPokeByBlock) {
  Memory memory(DefaultImage());
  EXPECT_FALSE(memory.Peek(BlockType::Physical, 2, 0));
  EXPECT_FALSE(memory.Peek(BlockType::Physical, 1, 20));
  // Poke skips the device's access and length checks: a Write to this parameter is refused as
  // read-only.
  EXPECT_TRUE(memory.Poke(BlockType::Physical, 1, 10, Bytes("0027")));
  EXPECT_EQ(memory.Read(0, 26).bytes, Bytes("0027"));
  EXPECT_TRUE(memory.Poke(BlockType::Physical, 1, 10, Bytes("010203"))) << "any length";
  // Two limits remain: the new bytes may not be empty, and the parameter must exist.
  EXPECT_FALSE(memory.Poke(BlockType::Physical, 1, 10, {}));
  EXPECT_FALSE(memory.Poke(BlockType::Physical, 1, 20, Bytes("01")));
}

// Feeds the decoder from the memory. A read error becomes nullopt, which the decoder takes as an
// object the device does not answer.
testing::DecodedDirectory Decode(const Memory& memory) {
  return testing::DecodeDirectory([&](int32_t index) -> std::optional<std::vector<uint8_t>> {
    const ReadResult r = memory.Read(kDirectorySlot, index);
    if (r.errorCode != 0) return std::nullopt;
    return r.bytes;
  });
}

TEST(Memory, TheDirectoryDecodesBackToTheLayout) {
  const Memory memory(DefaultImage());
  ASSERT_EQ(memory.Directory().size(), 2u);
  // Six big-endian numbers. The last three say that there are 6 entries in all, that the list
  // object is at index 1, and that 3 of the entries are list entries.
  EXPECT_EQ(memory.Directory()[0], Bytes("0000 0001 0001 0006 0001 0003"));
  // The first three groups are list entries: 01040001 says that the physical blocks start at entry
  // 4, byte (4 - 1) * 4 = 12, and that there is one. The block entries follow: 003C0020 is slot 0,
  // start 60, 32 parameters, and 01100022 is slot 1, start 16, 34 parameters.
  EXPECT_EQ(memory.Directory()[1], Bytes("01040001 01050001 01060001 00100020 003C0020 01100022"));
  const auto decoded = Decode(memory);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.blocks, DefaultImage().blocks);
}

TEST(Memory, DirectoryVariantsDecodeOrFailAsTheyShould) {
  // The added blocks come after Function 1, so this image is not sorted by type while its
  // directory is.
  Image two = DefaultImage();
  two.blocks.push_back({BlockType::Transducer, 2, 2, 0, 10});
  two.blocks.push_back({BlockType::Function, 2, 2, 20, 10});
  // The object count is compared only where decoding succeeds. A zero offset gives (0 - 1) * 4 =
  // -4, the position named in its error.
  struct Case {
    DirectoryVariant variant;
    bool decodes;
    const char* error;
    int32_t objects;
  } cases[] = {
      {DirectoryVariant::Normal, true, "", 1},
      {DirectoryVariant::ListObject14, true, "", 2},  // 14 bytes count as 4 entries, 10 as 2
      {DirectoryVariant::SplitEntries, true, "", 2},
      {DirectoryVariant::ShortHeader, false, "header of 11 bytes", 0},
      {DirectoryVariant::ListObject10, false, "list object of 10 bytes", 0},
      {DirectoryVariant::ZeroOffset, false, "entry at byte -4 outside the directory", 2},
      {DirectoryVariant::CountsBeyondData, false, "outside the directory", 1},
  };
  // The cast gives both elements the same pointer type, without which the list would not compile.
  for (const Image* image : {&DefaultImage(), static_cast<const Image*>(&two)}) {
    for (const Case& c : cases) {
      // The larger image has 3 list and 5 block entries, 32 bytes. Split after 14, the remaining
      // 18 count as 4 entries, and 4 + 4 still makes 8.
      const Memory memory(*image, c.variant);
      const auto decoded = Decode(memory);
      EXPECT_EQ(decoded.ok, c.decodes) << DirectoryVariantName(c.variant) << ": " << decoded.error;
      if (c.decodes) {
        // Entries in type order: the layout's blocks sorted by type, then number.
        std::vector<BlockLayout> expected;
        // Taking the types in turn keeps the blocks of one type in image order, which here is also
        // their number order.
        for (BlockType t : kBlockTypes)
          for (const BlockLayout& b : image->blocks)
            if (b.type == t) expected.push_back(b);
        EXPECT_EQ(decoded.blocks, expected) << DirectoryVariantName(c.variant);
        EXPECT_EQ(decoded.objectsRead, c.objects) << DirectoryVariantName(c.variant);
      } else {
        // A substring is enough, as the byte position can differ between the two images.
        EXPECT_NE(decoded.error.find(c.error), std::string::npos) << decoded.error;
      }
    }
  }
  // The name of every variant in the table must lead back to that variant.
  for (const Case& c : cases) EXPECT_EQ(DirectoryVariantFromName(DirectoryVariantName(c.variant)), c.variant);
}

}  // namespace
}  // namespace kv::devicesim
