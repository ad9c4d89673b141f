// Memory streams of the binary object format: a stream buffer over one block of memory that
// grows while it is written, and the output, input and input/output streams built on it.
//
// To hand an object on: Serialize it into a CDDOMemoryStream, copy pcount() bytes from str();
// the receiver wraps its copy in a CDDIMemoryStream, reads the signature and Deserializes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>

class CDDMemoryStreamBuf : public std::streambuf {
public:
  // A new owned block of `size` bytes (zero-filled); put area over the whole block, put position
  // at its start; get area over the whole block.
  CDDMemoryStreamBuf(std::size_t size, int32_t growth);
  // The caller's block (not owned, must outlive the buffer). The put position is at `data`, or
  // at its end when `full` (the whole block counts as written). Get area: the whole block.
  CDDMemoryStreamBuf(char* data, std::size_t length, int32_t growth, bool full);
  // The other buffer's block, shared and not owned, with its growth increment. A null `other`
  // gives an empty block.
  CDDMemoryStreamBuf(CDDMemoryStreamBuf* other, bool full);
  ~CDDMemoryStreamBuf() override;

  CDDMemoryStreamBuf(const CDDMemoryStreamBuf&) = delete;
  CDDMemoryStreamBuf& operator=(const CDDMemoryStreamBuf&) = delete;

  // Bytes written: put position - block start.
  virtual std::streamsize pcount() const;
  // Block start: the written bytes begin here.
  char* str() const { return m_block; }
  // Current block size and growth increment (the bytes added beyond the written data at the next
  // growth). A growth increment of 0 or less means the block never grows: a write that does not
  // fit fails.
  std::size_t getBlockSize() const { return m_size; }
  int32_t getGrowth() const { return m_growth; }
  bool ownsBlock() const { return m_owned; }

protected:
  // Makes every written byte readable from the block start; returns 1.
  int sync() override;
  int_type overflow(int_type c) override;
  int_type underflow() override;
  std::streamsize showmanyc() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
  void attach(char* block, std::size_t size, bool owned, bool full);
  void setPutPosition(std::size_t offset);

  char* m_block = nullptr;
  std::size_t m_size = 0;
  bool m_owned = false;
  int32_t m_growth = 0;
};

class CDDOMemoryStream : public std::ostream {
public:
  CDDOMemoryStream(std::size_t size, int32_t growth);                // owned block (the system uses 4096, 4096)
  CDDOMemoryStream(char* data, std::size_t length, int32_t growth);  // caller's block, writing from its start
  explicit CDDOMemoryStream(CDDMemoryStreamBuf* other);              // other's block, writing from its start
  ~CDDOMemoryStream() override;

  CDDMemoryStreamBuf* rdbuf() { return &m_buf; }
  char* str() const { return m_buf.str(); }
  std::streamsize pcount() const { return m_buf.pcount(); }

private:
  CDDMemoryStreamBuf m_buf;
};

class CDDIMemoryStream : public std::istream {
public:
  CDDIMemoryStream(const char* data, std::size_t length);  // caller's block, all readable, not copied
  explicit CDDIMemoryStream(std::size_t size);             // owned zero-filled block of size bytes
  explicit CDDIMemoryStream(CDDMemoryStreamBuf* other);    // other's whole block
  ~CDDIMemoryStream() override;

  CDDMemoryStreamBuf* rdbuf() { return &m_buf; }
  char* str() const { return m_buf.str(); }
  std::streamsize pcount() const { return m_buf.pcount(); }

private:
  CDDMemoryStreamBuf m_buf;
};

class CDDMemoryStream : public std::iostream {
public:
  CDDMemoryStream(std::size_t size, int32_t growth);
  CDDMemoryStream(char* data, std::size_t length, int32_t growth);
  explicit CDDMemoryStream(CDDMemoryStreamBuf* other);
  ~CDDMemoryStream() override;

  CDDMemoryStreamBuf* rdbuf() { return &m_buf; }
  char* str() const { return m_buf.str(); }
  std::streamsize pcount() const { return m_buf.pcount(); }

private:
  CDDMemoryStreamBuf m_buf;
};
