/*
 * Provides a stream buffer over one contiguous block, plus thin stream classes that each embed
 * such a buffer. Every constructor ends in attach, which sets the block, its ownership and both
 * areas. Writes fill the put area until overflow moves the data to a larger owned block; reads
 * catch up with later writes through underflow. Get and put positions are independent but share
 * the block, so whatever replaces the block must rebuild both areas.
 */
#include "ddmodel/foundation/CDDMemoryStream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr int32_t kInputGrowth = 30000;
constexpr int32_t kGrowthMask = 0x3FFFFF;

}  // namespace

CDDMemoryStreamBuf::CDDMemoryStreamBuf(std::size_t size, int32_t growth) : m_growth(growth) {
  attach(new char[size](), size, true, false);
}

CDDMemoryStreamBuf::CDDMemoryStreamBuf(char* data, std::size_t length, int32_t growth, bool full) : m_growth(growth) {
  if (data == nullptr) {
    // A null block must have size 0; the first write then goes straight to overflow, which
    // allocates if growth is positive.
    length = 0;
  }
  attach(data, length, false, full);
}

// Pointer and size are taken once, so other must stay alive and must not grow while this buffer is
// used: its overflow frees an owned block. With full, the whole block size counts as written, not
// other's pcount().
CDDMemoryStreamBuf::CDDMemoryStreamBuf(CDDMemoryStreamBuf* other, bool full) {
  if (other == nullptr) {
    m_growth = 4096;
    attach(new char[0](), 0, true, full);
  } else {
    m_growth = other->m_growth;
    attach(other->m_block, other->m_size, false, full);
  }
}

CDDMemoryStreamBuf::~CDDMemoryStreamBuf() {
  if (m_owned) {
    delete[] m_block;
  }
}

// m_block and m_size must be set before setPutPosition, which builds the put area from them.
void CDDMemoryStreamBuf::attach(char* block, std::size_t size, bool owned, bool full) {
  m_block = block;
  m_size = size;
  m_owned = owned;
  setPutPosition(full ? size : 0);
  setg(block, block, block + size);
}

void CDDMemoryStreamBuf::setPutPosition(std::size_t offset) {
  setp(m_block, m_block + m_size);
  // An offset of 3000000000 takes two steps, 2147483647 and then 852516353.
  while (offset > 0) {  // pbump takes an int
    const int step = static_cast<int>(std::min<std::size_t>(offset, INT_MAX));
    pbump(step);
    offset -= static_cast<std::size_t>(step);
  }
}

// Follows the put position, so seeking it back lowers the count even though the later bytes remain
// in the block.
std::streamsize CDDMemoryStreamBuf::pcount() const { return static_cast<std::streamsize>(pptr() - m_block); }

// Also rewinds reading to the block start and ends the get area at the put position. The result 1
// is not the -1 that streams treat as a failed flush.
int CDDMemoryStreamBuf::sync() {
  setg(m_block, m_block, pptr());
  return 1;
}

CDDMemoryStreamBuf::int_type CDDMemoryStreamBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::eof();
  }
  if (pptr() < epptr()) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  // A buffer without growth increment keeps its block: the write fails instead of running over.
  if (m_growth <= 0) {
    return traits_type::eof();
  }
  // The put area is full here, so this equals the block size. A 4096-byte block with growth 4096
  // becomes 8192 bytes, and the next increment is 8192.
  const std::size_t written = static_cast<std::size_t>(pptr() - m_block);
  const std::size_t growth = static_cast<std::size_t>(m_growth);
  if (written > std::numeric_limits<std::size_t>::max() - growth) {
    return traits_type::eof();
  }
  const std::size_t newSize = written + growth;
  // A failed allocation is reported as eof, with the old block and positions still intact.
  char* block = new (std::nothrow) char[newSize];
  if (block == nullptr) {
    return traits_type::eof();
  }
  // Skips the copy when there is nothing to keep, which includes a null block.
  if (written > 0) {
    std::memcpy(block, m_block, written);
  }
  block[written] = traits_type::to_char_type(c);
  std::memset(block + written + 1, 0, newSize - written - 1);  // the rest of the block reads as zeros
  // Taken as an offset before the old block is released, since gptr() points into that block.
  const std::size_t getOffset = std::min(static_cast<std::size_t>(gptr() - m_block), written + 1);

  // A caller's block is left alone, but from here on new data goes to the replacement, so str()
  // has to be asked again after writes.
  if (m_owned) {
    delete[] m_block;
  }
  m_block = block;
  m_size = newSize;
  m_owned = true;
  setPutPosition(written + 1);
  setg(block, block + getOffset, block + written + 1);

  // The increment doubles (taken to its low 22 bits first); once that would give 0 (past 4 MB),
  // the last non-zero increment stays.
  const int32_t next = (m_growth & kGrowthMask) * 2;
  if (next > 0) {
    m_growth = next;
  }
  return c;
}

CDDMemoryStreamBuf::int_type CDDMemoryStreamBuf::underflow() {
  if (gptr() < egptr()) {
    return traits_type::to_int_type(*gptr());
  }
  // More has been written than the get area shows: extend it and go on where reading stopped.
  if (pptr() > egptr()) {
    // Keeping eback() leaves the earlier bytes available for putback.
    setg(eback(), gptr(), pptr());
    return traits_type::to_int_type(*gptr());
  }
  return traits_type::eof();
}

std::streamsize CDDMemoryStreamBuf::showmanyc() {
  // Called when the get area is exhausted: what underflow would still make readable.
  if (pptr() > egptr() && gptr() == egptr()) {
    return static_cast<std::streamsize>(pptr() - gptr());
  }
  return 0;
}

CDDMemoryStreamBuf::pos_type CDDMemoryStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                         std::ios_base::openmode which) {
  const bool in = (which & std::ios_base::in) != 0;
  const bool out = (which & std::ios_base::out) != 0;
  // A relative move of both positions at once is refused, because they may differ and one result
  // could not describe both.
  if ((!in && !out) || (in && out && dir == std::ios_base::cur)) {
    return pos_type(off_type(-1));
  }
  // Written bytes may lie beyond the get area until underflow or sync runs, so the farther end
  // counts.
  const off_type readable = std::max(egptr(), pptr()) - m_block;
  const off_type written = pptr() - m_block;
  off_type base = 0;
  if (dir == std::ios_base::cur) {
    base = in ? gptr() - m_block : written;
  } else if (dir == std::ios_base::end) {
    base = in ? readable : written;
  }
  // Checks the sum before forming it, since signed overflow is undefined.
  if ((off > 0 && base > std::numeric_limits<off_type>::max() - off) ||
      (off < 0 && base < std::numeric_limits<off_type>::min() - off)) {
    return pos_type(off_type(-1));
  }
  const off_type target = base + off;
  // Reading is limited to readable bytes, but writing may go anywhere up to the block size.
  // Nothing has moved yet, so a refused seek leaves both positions unchanged.
  if (target < 0 || (in && target > readable) || (out && target > static_cast<off_type>(m_size))) {
    return pos_type(off_type(-1));
  }
  if (in) {
    // Extends the get area when the target lies in written bytes it does not show yet, and never
    // shortens it.
    char* end = std::max(egptr(), m_block + target);
    setg(m_block, m_block + target, end);
  }
  if (out) {
    setPutPosition(static_cast<std::size_t>(target));
  }
  return pos_type(target);
}

CDDMemoryStreamBuf::pos_type CDDMemoryStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

// ---- Streams -----------------------------------------------------------------------------------

CDDOMemoryStream::CDDOMemoryStream(std::size_t size, int32_t growth) : std::ostream(nullptr), m_buf(size, growth) {
  // The base starts with a null buffer because m_buf is constructed after it; installing the
  // buffer here also clears the error state. The qualified name is needed because the class's own
  // rdbuf() hides the base version.
  std::ios::rdbuf(&m_buf);
}

CDDOMemoryStream::CDDOMemoryStream(char* data, std::size_t length, int32_t growth)
    : std::ostream(nullptr), m_buf(data, length, growth, false) {
  std::ios::rdbuf(&m_buf);
}

CDDOMemoryStream::CDDOMemoryStream(CDDMemoryStreamBuf* other) : std::ostream(nullptr), m_buf(other, false) {
  std::ios::rdbuf(&m_buf);
}

CDDOMemoryStream::~CDDOMemoryStream() = default;

// The const is cast away only because the buffer takes char*. Extraction does not modify the
// bytes, but writing through rdbuf() would. Passing full makes pcount() equal length.
CDDIMemoryStream::CDDIMemoryStream(const char* data, std::size_t length)
    : std::istream(nullptr), m_buf(const_cast<char*>(data), length, kInputGrowth, true) {
  std::ios::rdbuf(&m_buf);
}

// The put position stays at the start, so pcount() is 0 although size zero bytes are readable.
CDDIMemoryStream::CDDIMemoryStream(std::size_t size) : std::istream(nullptr), m_buf(size, kInputGrowth) {
  std::ios::rdbuf(&m_buf);
}

CDDIMemoryStream::CDDIMemoryStream(CDDMemoryStreamBuf* other) : std::istream(nullptr), m_buf(other, true) {
  std::ios::rdbuf(&m_buf);
}

CDDIMemoryStream::~CDDIMemoryStream() = default;

// Before any flush the get area covers the whole block: with size 16, reading first yields 16 zero
// bytes, not end of file.
CDDMemoryStream::CDDMemoryStream(std::size_t size, int32_t growth) : std::iostream(nullptr), m_buf(size, growth) {
  std::ios::rdbuf(&m_buf);
}

CDDMemoryStream::CDDMemoryStream(char* data, std::size_t length, int32_t growth)
    : std::iostream(nullptr), m_buf(data, length, growth, false) {
  std::ios::rdbuf(&m_buf);
}

CDDMemoryStream::CDDMemoryStream(CDDMemoryStreamBuf* other) : std::iostream(nullptr), m_buf(other, false) {
  std::ios::rdbuf(&m_buf);
}

CDDMemoryStream::~CDDMemoryStream() = default;
