// The device image file: an image it reads, written back, reads back equal, and its memory
// serves every address of its layout.
#include "devicesim/Memory.h"
#include "fuzz/common/FuzzSupport.h"

using namespace kv::devicesim;

// The stream of checks depends on the parse: a refused text ends the run after its error is
// checked, while an accepted one must survive both the text round trip and a read of its
// parameters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Image image;
  std::string error;
  if (!Image::Parse(text, "fuzz", image, error)) {
    // The error has to begin with the source name handed to Parse, here "fuzz".
    KV_FUZZ_CHECK(error.rfind("fuzz:", 0) == 0);
    return 0;
  }
  Image again;
  KV_FUZZ_CHECK(Image::Parse(image.ToText(), "again", again, error));
  KV_FUZZ_CHECK(again == image);
  // The input's length picks the directory variant, so a 9-byte text gets variant 2.
  Memory memory(image, static_cast<DirectoryVariant>(size % 7));
  for (const ParameterImage& p : image.parameters) {
    const auto address = memory.AddressOf(p.type, p.number, p.relativeIndex);
    KV_FUZZ_CHECK(address);
    const ReadResult r = memory.Read(address->first, address->second);
    // Equal bytes alone are not enough; the read must also report error code 0.
    KV_FUZZ_CHECK(r.errorCode == 0 && r.bytes == p.bytes);
  }
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  return {KvFuzzBytes(DefaultImageText()), KvFuzzBytes(DefaultImage().ToText()),
          KvFuzzBytes("block Function 1 slot 2 start 0 parameters 5\n"
                      "param Function 1 1 rw u8:0xFF u16:258 i32:-3 f32:-1.5 text:5:\"a\\\"b\" hex:0A\n")};
}
