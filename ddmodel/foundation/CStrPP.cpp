/*
 * Implements a mutable string whose text lives in a static empty buffer, a small array inside the
 * object, a private block, or a reference-counted block shared with other strings. SetBytes and
 * AppendBytes choose the buffer and copy before they release the old one, so their source may lie
 * in the string itself. Edits in place first call MakePrivate, which leaves a shared block to its
 * other holders. The length is stored apart from the text, which also ends in a NUL. Comparison,
 * case mapping, growth sizes and the remembered search are process-wide, so changing them affects
 * every string.
 */
#include "ddmodel/foundation/CStrPP.h"

#include "ddmodel/foundation/CLocale.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "ddmodel/foundation/CheckedFormat.h"
#include "ddmodel/foundation/SmallBlockPool.h"
#include "ddmodel/foundation/StreamIO.h"

// A buffer shared by borrowed strings; freed when the last of them lets go.
struct CStrPP::SharedBuffer {
  // Always a block from NewBuffer, never a string's mSmall or gEmpty: putMode replaces those
  // before it shares.
  char* data;
  // Starts at 1 in putMode, rises in SetStr for each string that joins, and falls in Release.
  int32_t refs;
  int32_t capacity;  // the bytes `data` was allocated with
};

namespace {

// Growth settings read by CapacityFor. They shape later allocations only; existing buffers keep
// the size stored in their own mCapacity.
int32_t gMinLength = 16;
int32_t gIncLength = 8;

int ByteCompare(const char* a, const char* b) { return std::strcmp(a, b); }

// Folds ASCII letters only, whatever the locale or the function installed with SetToLower.
int AsciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

int NoCaseCompare(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  // Testing only x for the end is enough: if y ends first, its 0 differs from the folded x and the
  // loop stops. "Abc" against "abD" stops at the third character and yields 'c' - 'd' = -1.
  while (*x != 0 && AsciiLower(*x) == AsciiLower(*y)) {
    ++x;
    ++y;
  }
  return AsciiLower(*x) - AsciiLower(*y);
}

int StdToUpper(int c) { return std::toupper(c); }
int StdToLower(int c) { return std::tolower(c); }

// These three pointers are never null, because their setters put the default back when given null.
// They are called without a check.
CStrPP::CompareFunc gCompare = ByteCompare;
CStrPP::CaseFunc gToUpper = StdToUpper;
CStrPP::CaseFunc gToLower = StdToLower;

// Buffer of moved-from strings: never written, never freed.
char gEmpty[1] = {0};

// The one remembered search of the process.
struct SearchState {
  // A copy of the searched text, so FindNext and FindPrev do not depend on the caller's pointer
  // staying valid.
  std::string text;
  const CStrPP* in = nullptr;
  int32_t pos = 0;
  void Reset() {
    in = nullptr;
    // FindNext and FindPrev treat a negative position as "no search".
    pos = -1;
  }
};

// A function-local static is built on first use, so strings constructed during static
// initialisation can already reach it.
SearchState& Search() {
  static SearchState state;
  return state;
}

// Staying below the int32_t maximum lets callers compute n + 1 for the terminator without
// overflow.
constexpr int64_t kMaxLength = std::numeric_limits<int32_t>::max() - 1024;

// Takes 64 bits so that callers can add or multiply lengths first and have the true result checked
// here, before it is narrowed.
int32_t CheckedLength(int64_t n) {
  if (n < 0 || n > kMaxLength) throw std::length_error("CStrPP: text too long");
  return static_cast<int32_t>(n);
}

int32_t TextLength(const char* s) { return CheckedLength(static_cast<int64_t>(std::strlen(s))); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Position of needle in hay from `from` on, or -1.
int32_t FindBytes(const char* hay, int32_t hayLen, const char* needle, int32_t needleLen, int32_t from) {
  // from == hayLen is allowed: an empty needle is found there, any other needle is not.
  if (from < 0 || from > hayLen) return -1;
  std::string_view h(hay, static_cast<size_t>(hayLen));
  size_t at = h.find(std::string_view(needle, static_cast<size_t>(needleLen)), static_cast<size_t>(from));
  return at == std::string_view::npos ? -1 : static_cast<int32_t>(at);
}

// Leading blanks and sign of a decimal number; returns the text at the first digit
// (or null when no digit follows).
const char* NumberStart(const char* p, bool& negative) {
  while (IsBlank(*p)) ++p;
  negative = false;
  // Only one sign is accepted. The comparison sees the sign and the increment steps past it, so
  // "-12" leaves p at '1', while "--5" has no digit next and gives null.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  return (*p >= '0' && *p <= '9') ? p : nullptr;
}

// Magnitude of the digits at p, saturated at the largest unsigned 64-bit value.
uint64_t Magnitude(const char* p, bool& overflow) {
  uint64_t v = 0;
  overflow = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const unsigned d = static_cast<unsigned>(*p - '0');
    // Tests before multiplying, so v never wraps. With v = 1844674407370955161 a next digit of 5
    // still fits and gives UINT64_MAX exactly, while 6 overflows. Once v is UINT64_MAX this test
    // holds for every further digit, so the value stays saturated.
    if (v > (UINT64_MAX - d) / 10) {
      overflow = true;
      v = UINT64_MAX;
    } else if (!overflow) {
      v = v * 10 + d;
    }
  }
  return v;
}

template <typename S>
S ParseSigned(const char* text) {
  bool negative;
  const char* p = NumberStart(text, negative);
  if (p == nullptr) return 0;
  bool overflow;
  // The overflow flag is not needed here: a saturated magnitude exceeds the limit of every signed
  // type and is clamped below.
  const uint64_t m = Magnitude(p, overflow);
  // Keeps m - 1 in the last line from going below zero.
  if (m == 0) return 0;
  const uint64_t maxPos = static_cast<uint64_t>(std::numeric_limits<S>::max());
  if (!negative) return m > maxPos ? std::numeric_limits<S>::max() : static_cast<S>(m);
  if (m > maxPos + 1) return std::numeric_limits<S>::min();
  // Negates in two steps because the smallest value has no positive counterpart. For
  // "-9223372036854775808", m - 1 is 9223372036854775807, which fits in int64_t; negating it and
  // subtracting 1 gives the minimum without overflow.
  return static_cast<S>(-static_cast<int64_t>(m - 1) - 1);
}

// As strtoul of the given width: a negative number wraps, an overflow saturates.
template <typename U>
U ParseUnsigned(const char* text) {
  bool negative;
  const char* p = NumberStart(text, negative);
  if (p == nullptr) return 0;
  bool overflow;
  const uint64_t m = Magnitude(p, overflow);
  // For a 64-bit U the comparison can never be true, so only the flag reveals an overflow. The
  // sign is ignored in that case.
  if (overflow || m > std::numeric_limits<U>::max()) return std::numeric_limits<U>::max();
  const U v = static_cast<U>(m);
  // Unsigned negation wraps: "-1" read as 32 bits gives 4294967295.
  return negative ? static_cast<U>(-v) : v;
}

}  // namespace

// ---- buffer management ----------------------------------------------------------------------

bool CStrPP::OwnsBuffer() const { return mMode == DDStringModeOwned && mBuffer != gEmpty && mBuffer != nullptr; }

// Texts of a model's items live as long as the model and are read on every copy of an item: the
// model's pool keeps them together, on its huge-page regions, instead of scattered over the heap.
char* CStrPP::NewBuffer(int32_t capacity) {
  const auto bytes = static_cast<size_t>(capacity);
  return bytes <= SmallBlockPool::kLargestPooled ? static_cast<char*>(SmallBlockPool::Allocate(bytes))
                                                 : new char[bytes];
}

// The capacity must be the one passed to NewBuffer, since it alone decides between the pool and
// delete[], and the pool is given the size again.
void CStrPP::FreeBuffer(char* buffer, int32_t capacity) noexcept {
  const auto bytes = static_cast<size_t>(capacity);
  if (bytes <= SmallBlockPool::kLargestPooled)
    SmallBlockPool::Free(buffer, bytes);
  else
    delete[] buffer;
}

// Lets go of the current text. It leaves mBuffer null and mLength and mCapacity unchanged, so the
// caller must install a buffer straight afterwards; MakePrivate relies on mLength surviving.
void CStrPP::Release() {
  if (mMode == DDStringModeBorrowed) {
    if (mShared != nullptr && --mShared->refs == 0) {
      FreeBuffer(mShared->data, mShared->capacity);
      delete mShared;
    }
    mShared = nullptr;
  } else if (mBuffer != gEmpty && mBuffer != mSmall) {
    FreeBuffer(mBuffer, mCapacity);
  }
  mBuffer = nullptr;
  mMode = DDStringModeOwned;
}

// Small capacities cost no allocation. The result may be the very buffer already in use, so
// callers that copy the old text must use memmove or test for that case.
char* CStrPP::FreshBuffer(int32_t capacity) { return capacity <= kSmallCapacity ? mSmall : NewBuffer(capacity); }

// Moves the text of s without allocating, which is what lets the move operations be noexcept. This
// string's own buffer must already be released or never set. A share passes over with its
// reference count unchanged.
void CStrPP::TakeFrom(CStrPP& s) noexcept {
  mLength = s.mLength;
  mCapacity = s.mCapacity;
  mMode = s.mMode;
  mShared = s.mShared;
  if (s.mBuffer == s.mSmall) {
    // Text inside s cannot be taken over by pointer, because it would go away with s. The extra
    // byte is the terminator.
    std::memcpy(mSmall, s.mSmall, static_cast<size_t>(s.mLength) + 1);
    mBuffer = mSmall;
  } else {
    mBuffer = s.mBuffer;
  }
  // Leaves s a valid empty string that owns nothing, so its destructor frees nothing and it can be
  // assigned again.
  s.mBuffer = gEmpty;
  s.mLength = 0;
  s.mCapacity = 0;
  s.mMode = DDStringModeOwned;
  s.mShared = nullptr;
}

// Bytes to allocate for n characters: at least gMinLength, then whole steps of gIncLength, plus
// one for the terminator. With the defaults 16 and 8, n = 10 gives 17, n = 20 gives 16 + 8 + 1 =
// 25 and n = 25 gives 33. The sum is done in 64 bits because the settings may be large.
int32_t CStrPP::CapacityFor(int32_t n) {
  int64_t capacity = gMinLength;
  if (n > capacity) capacity += (static_cast<int64_t>(n) - capacity + gIncLength - 1) / gIncLength * gIncLength;
  capacity += 1;
  if (capacity > std::numeric_limits<int32_t>::max()) throw std::length_error("CStrPP: text too long");
  return static_cast<int32_t>(capacity);
}

int32_t CStrPP::GetSize(int32_t n) {
  mCapacity = CapacityFor(n);
  return mCapacity;
}

// Turns a borrowed string into an owned one with the same text and a capacity that just fits.
// Owned strings are left alone, including those on gEmpty.
void CStrPP::MakePrivate() {
  if (mMode != DDStringModeBorrowed) return;
  const int32_t capacity = mLength + 1;
  char* copy = FreshBuffer(capacity);  // never the shared buffer
  std::memcpy(copy, mBuffer, static_cast<size_t>(mLength));
  copy[mLength] = '\0';
  // Only after the copy, since this may free the shared block when no other string holds it.
  Release();
  mBuffer = copy;
  mCapacity = capacity;
}

// Makes room for newLength characters in a private buffer. The text is kept, but cut to newLength
// if a new buffer is needed. mLength is not raised: the caller fills the added bytes and then sets
// mLength and the terminator.
void CStrPP::Reserve(int32_t newLength) {
  MakePrivate();
  if (OwnsBuffer() && newLength + 1 <= mCapacity) return;
  const int32_t keep = mLength < newLength ? mLength : newLength;
  const int32_t capacity = CapacityFor(newLength);
  char* fresh = FreshBuffer(capacity);
  // fresh and mBuffer can both be mSmall, when the text outgrows its recorded capacity but still
  // fits the array.
  std::memmove(fresh, mBuffer, static_cast<size_t>(keep));
  fresh[keep] = '\0';
  Release();
  mBuffer = fresh;
  mCapacity = capacity;
  mLength = keep;
}

// The common end of assignments: makes the text the n bytes at p, whatever they contain. It does
// not look for a NUL, so n must be exact.
void CStrPP::SetBytes(const char* p, int32_t n) {
  // A string that already owns a buffer keeps it when emptied, ready for reuse; only the others
  // move to gEmpty.
  if (n == 0 && !OwnsBuffer()) {
    // The shared empty buffer; the capacity reported is the one an own buffer would have.
    Release();
    mBuffer = gEmpty;
    GetSize(0);
    mLength = 0;
    return;
  }
  if (OwnsBuffer() && n + 1 <= mCapacity) {
    std::memmove(mBuffer, p, static_cast<size_t>(n));
  } else {
    // p may lie in the old buffer (or the small one): move before releasing it.
    const int32_t capacity = CapacityFor(n);
    char* fresh = FreshBuffer(capacity);
    std::memmove(fresh, p, static_cast<size_t>(n));
    Release();
    mBuffer = fresh;
    mCapacity = capacity;
  }
  mBuffer[n] = '\0';
  mLength = n;
}

// Adds n bytes at the end. A borrowed string fails the ownership test, so it gets a buffer of its
// own and the other holders see no change.
void CStrPP::AppendBytes(const char* p, int32_t n) {
  if (n <= 0) return;
  const int32_t newLength = CheckedLength(static_cast<int64_t>(mLength) + n);
  if (OwnsBuffer() && newLength + 1 <= mCapacity) {
    std::memmove(mBuffer + mLength, p, static_cast<size_t>(n));
  } else {
    // p may lie in the text itself: a new buffer leaves it in place until the release below; the
    // small buffer, when it is already the one in use, grows in place.
    const int32_t capacity = CapacityFor(newLength);
    char* fresh = FreshBuffer(capacity);
    if (fresh != mBuffer) std::memcpy(fresh, mBuffer, static_cast<size_t>(mLength));
    std::memmove(fresh + mLength, p, static_cast<size_t>(n));
    Release();
    mBuffer = fresh;
    mCapacity = capacity;
  }
  mLength = newLength;
  mBuffer[mLength] = '\0';
}

// Gives a string on gEmpty a writable buffer; any other string is untouched. GetSize also records
// the capacity, which must match the allocation.
void CStrPP::OwnEmptyBuffer() {
  if (mBuffer != gEmpty) return;
  mBuffer = FreshBuffer(GetSize(0));
  mBuffer[0] = '\0';
}

// An index outside the text yields the terminator instead of failing: for "abc", both -1 and 10
// refer to position 3.
char& CStrPP::CharAt(long long i) {
  OwnEmptyBuffer();  // the shared empty buffer is never written
  if (i < 0 || i > mLength) return mBuffer[mLength];
  return mBuffer[i];
}

const char& CStrPP::CharAt(long long i) const {
  if (i < 0 || i > mLength) return mBuffer[mLength];
  return mBuffer[i];
}

// ---- protected primitives -------------------------------------------------------------------

void CStrPP::Init() {
  // Release leaves mBuffer null, so SetStr("") ends on gEmpty without allocating.
  Release();
  mLength = 0;
  mCapacity = 0;
  SetStr("");
}

// Copying a borrowed string joins its shared block; copying an owned one duplicates the bytes. The
// mode of the source, not of the target, decides.
void CStrPP::SetStr(const CStrPP& s) {
  if (&s == this) return;
  if (s.mMode == DDStringModeBorrowed && s.mShared != nullptr) {
    ++s.mShared->refs;  // take the share before releasing our own (it may be the same block)
    SharedBuffer* shared = s.mShared;
    Release();
    mShared = shared;
    mBuffer = s.mBuffer;
    mLength = s.mLength;
    mCapacity = s.mCapacity;
    mMode = DDStringModeBorrowed;
    return;
  }
  SetBytes(s.mBuffer, s.mLength);
}

// Takes a range of s, clamped to its text: position 3 and length 10 of "hello" give "lo". A
// position past the end leaves the current text unchanged, not empty. s may be this string.
void CStrPP::SetStr(const CStrPP& s, int32_t pos, int32_t n) {
  if (pos > s.mLength) return;
  if (pos < 0) pos = 0;
  if (n < 0) n = 0;
  if (n > s.mLength - pos) n = s.mLength - pos;
  SetBytes(s.mBuffer + pos, n);
}

void CStrPP::SetStr(const char* s) {
  if (s == nullptr) s = "";
  SetBytes(s, TextLength(s));
}

void CStrPP::SetStr(const char* s, int32_t pos, int32_t n) {
  if (s == nullptr) {
    SetBytes("", 0);
    return;
  }
  const int32_t length = TextLength(s);
  if (pos > length) return;
  if (pos < 0) pos = 0;
  if (n < 0) n = 0;
  if (n > length - pos) n = length - pos;
  SetBytes(s + pos, n);
}

// Fills the string with n copies of c. The old text is not needed, so the old buffer is released
// without being copied.
void CStrPP::SetStr(char c, int32_t n) {
  if (n < 0) n = 0;
  // Called only for its exception; n + 1 below relies on it.
  CheckedLength(n);
  MakePrivate();
  if (!OwnsBuffer() || n + 1 > mCapacity) {
    const int32_t capacity = CapacityFor(n);
    char* fresh = FreshBuffer(capacity);
    Release();
    mBuffer = fresh;
    mCapacity = capacity;
  }
  std::memset(mBuffer, c, static_cast<size_t>(n));
  mBuffer[n] = '\0';
  mLength = n;
}

// ---- construction ---------------------------------------------------------------------------

CStrPP::CStrPP() { SetStr(""); }
CStrPP::CStrPP(char c, int32_t n) { SetStr(c, n); }
CStrPP::CStrPP(const char* s) { SetStr(s); }
CStrPP::CStrPP(const char* s, int32_t pos, int32_t n) {
  // Set first because the range form of SetStr returns without touching the string when pos is
  // past the end; the result is then empty.
  SetStr("");
  SetStr(s, pos, n);
}
CStrPP::CStrPP(const CStrPP& s) {
  // SetStr releases the old buffer, so there must be a valid one that is never freed.
  mBuffer = gEmpty;
  SetStr(s);
}
CStrPP::CStrPP(CStrPP&& s) noexcept { TakeFrom(s); }
CStrPP::CStrPP(const CStrPP& s, int32_t pos, int32_t n) {
  SetStr("");
  SetStr(s, pos, n);
}
CStrPP::CStrPP(int v) { ltos(v); }
CStrPP::CStrPP(long v) { ltos(v); }
CStrPP::CStrPP(long long v) { ltos(v); }
CStrPP::CStrPP(unsigned int v) { ultos(v); }
CStrPP::CStrPP(unsigned long v) { ultos(v); }
CStrPP::CStrPP(unsigned long long v) { ultos(v); }
CStrPP::CStrPP(double v, const char* format) { dtos(v, format); }
CStrPP::CStrPP(float v, const char* format) { dtos(v, format); }
CStrPP::CStrPP(const std::string& s) { SetStr(s.c_str()); }

// The remembered search holds a bare pointer. Forgetting it here keeps a later string at the same
// address from continuing a search it never started.
CStrPP::~CStrPP() {
  SearchState& search = Search();
  if (search.in == this) search.Reset();
  Release();
}

// ---- numbers to text ------------------------------------------------------------------------

void CStrPP::ltos(long long v) {
  // The longest result is 20 characters, as in -9223372036854775808. to_chars writes no
  // terminator, so the length comes from the returned pointer and SetBytes adds the NUL.
  char text[24];
  const auto r = std::to_chars(text, text + sizeof text, v);
  SetBytes(text, static_cast<int32_t>(r.ptr - text));
}

void CStrPP::ultos(unsigned long long v) {
  char text[24];
  const auto r = std::to_chars(text, text + sizeof text, v);
  SetBytes(text, static_cast<int32_t>(r.ptr - text));
}

void CStrPP::dtos(double v, const char* format) {
  if (format == nullptr || *format == '\0') format = DefaultFloatFormat;
  const std::string text = CheckedFormat(format, v);
  SetBytes(text.data(), CheckedLength(static_cast<int64_t>(text.size())));
}

// ---- assignment and appending ---------------------------------------------------------------

CStrPP& CStrPP::operator=(const CStrPP& s) {
  SetStr(s);
  return *this;
}

CStrPP& CStrPP::operator=(CStrPP&& s) noexcept {
  // Without this test a self-move would free the text before TakeFrom reads it.
  if (&s != this) {
    Release();
    TakeFrom(s);
  }
  return *this;
}

CStrPP& CStrPP::operator=(const char* s) {
  SetStr(s);
  return *this;
}
CStrPP& CStrPP::operator=(char c) {
  SetStr(c, 1);
  return *this;
}
CStrPP& CStrPP::operator=(int v) {
  ltos(v);
  return *this;
}
CStrPP& CStrPP::operator=(long v) {
  ltos(v);
  return *this;
}
CStrPP& CStrPP::operator=(long long v) {
  ltos(v);
  return *this;
}
CStrPP& CStrPP::operator=(unsigned int v) {
  ultos(v);
  return *this;
}
CStrPP& CStrPP::operator=(unsigned long v) {
  ultos(v);
  return *this;
}
CStrPP& CStrPP::operator=(unsigned long long v) {
  ultos(v);
  return *this;
}
CStrPP& CStrPP::operator=(double v) {
  dtos(v);
  return *this;
}
CStrPP& CStrPP::operator=(float v) {
  dtos(v);
  return *this;
}

// s may be this string: its length is read before the call, and AppendBytes allows a source inside
// its own text.
CStrPP& CStrPP::AddStr(const CStrPP& s) {
  AppendBytes(s.mBuffer, s.mLength);
  return *this;
}
CStrPP& CStrPP::AddStr(const char* s) {
  if (s != nullptr) AppendBytes(s, TextLength(s));
  return *this;
}
CStrPP& CStrPP::AddStr(char c) {
  AppendBytes(&c, 1);
  return *this;
}

CStrPP& CStrPP::operator<<(const CStrPP& s) { return AddStr(s); }
CStrPP& CStrPP::operator<<(const char* s) { return AddStr(s); }
CStrPP& CStrPP::operator<<(char c) { return AddStr(c); }
// Numbers are turned into text by a temporary string and then appended, so they look the same as
// when constructed from the value.
CStrPP& CStrPP::operator<<(int v) { return AddStr(CStrPP(v)); }
CStrPP& CStrPP::operator<<(long v) { return AddStr(CStrPP(v)); }
CStrPP& CStrPP::operator<<(long long v) { return AddStr(CStrPP(v)); }
CStrPP& CStrPP::operator<<(unsigned int v) { return AddStr(CStrPP(v)); }
CStrPP& CStrPP::operator<<(unsigned long v) { return AddStr(CStrPP(v)); }
CStrPP& CStrPP::operator<<(unsigned long long v) { return AddStr(CStrPP(v)); }
CStrPP& CStrPP::operator<<(double v) { return AddStr(CStrPP(v)); }
CStrPP& CStrPP::operator<<(float v) { return AddStr(CStrPP(v)); }

// Repeats the text k times; k of 0 or less empties it. "ab" times 3 reserves 6 bytes, then copies
// the first 2 to offsets 2 and 4.
CStrPP& CStrPP::operator*=(int32_t k) {
  MakePrivate();
  if (k <= 0 || mLength == 0) {
    SetBytes("", 0);
    return *this;
  }
  const int32_t part = mLength;
  // Multiplied in 64 bits, so too long a result throws before anything is written.
  const int32_t total = CheckedLength(static_cast<int64_t>(part) * k);
  Reserve(total);
  for (int32_t i = 1; i < k; ++i)
    std::memcpy(mBuffer + static_cast<int64_t>(i) * part, mBuffer, static_cast<size_t>(part));
  mLength = total;
  mBuffer[mLength] = '\0';
  return *this;
}

CStrPP CStrPP::operator()(int32_t pos, int32_t n) const { return CStrPP(*this, pos, n); }

// ---- case -----------------------------------------------------------------------------------

CStrPP& CStrPP::toUpper() {
  MakePrivate();
  // The loop ends at the first NUL rather than at mLength. The cast to unsigned char matters
  // because toupper accepts only such values or EOF, and a plain char may be negative.
  for (char* p = mBuffer; *p != '\0'; ++p) *p = static_cast<char>(strToUpper(static_cast<unsigned char>(*p)));
  return *this;
}

CStrPP& CStrPP::toLower() {
  MakePrivate();
  for (char* p = mBuffer; *p != '\0'; ++p) *p = static_cast<char>(strToLower(static_cast<unsigned char>(*p)));
  return *this;
}

// ---- numbers from text ----------------------------------------------------------------------

int CStrPP::Value(int& v) const { return v = ParseSigned<int32_t>(mBuffer); }
// None of the Value forms reports failure: text without a leading number gives 0, and whatever
// follows the number is ignored, so "12abc" gives 12.
unsigned int CStrPP::Value(unsigned int& v) const { return v = ParseUnsigned<uint32_t>(mBuffer); }
long CStrPP::Value(long& v) const { return v = ParseSigned<long>(mBuffer); }
long long CStrPP::Value(long long& v) const { return v = ParseSigned<long long>(mBuffer); }
unsigned long CStrPP::Value(unsigned long& v) const { return v = ParseUnsigned<unsigned long>(mBuffer); }
unsigned long long CStrPP::Value(unsigned long long& v) const { return v = ParseUnsigned<unsigned long long>(mBuffer); }
// The explicit C locale keeps "." as the decimal point whatever locale the process has set.
double CStrPP::Value(double& v) const { return v = strtod_l(mBuffer, nullptr, CLocale()); }
float CStrPP::Value(float& v) const { return v = strtof_l(mBuffer, nullptr, CLocale()); }

// ---- pieces ---------------------------------------------------------------------------------

CStrPP CStrPP::Left(int32_t n) const {
  // Returning the whole string goes through the copy constructor, so a borrowed string shares its
  // block; a shorter piece always copies its bytes.
  if (n >= mLength) return *this;
  return CStrPP(*this, 0, n < 0 ? 0 : n);
}

CStrPP CStrPP::Right(int32_t n) const {
  if (n >= mLength) return *this;
  // A negative n would put the start past the end of the text.
  if (n < 0) n = 0;
  return CStrPP(*this, mLength - n, n);
}

CStrPP CStrPP::Mid(int32_t pos, int32_t n) const {
  if (pos < 0) pos = 0;
  if (pos > mLength) return CStrPP();
  // A negative length means "to the end" here, whereas SubStr turns it into an empty piece.
  if (n < 0 || n == MidToEnd) n = mLength - pos;
  return CStrPP(*this, pos, n);
}

CStrPP CStrPP::SubStr(int32_t pos, int32_t n) const {
  if (pos < 0) pos = 0;
  return CStrPP(*this, pos, n);
}

// Opens a gap of n bytes and fills it: "cd" put at 2 in "abef" moves "ef" to offset 4 and writes
// at 2. A position outside 0 to mLength changes nothing, and mLength itself appends.
CStrPP& CStrPP::Insert(int32_t pos, const CStrPP& s) {
  if (pos < 0 || pos > mLength) return *this;
  const std::string inserted(s.mBuffer, static_cast<size_t>(s.mLength));  // s may be *this
  const int32_t n = static_cast<int32_t>(inserted.size());
  const int32_t oldLength = mLength;
  const int32_t newLength = CheckedLength(static_cast<int64_t>(oldLength) + n);
  Reserve(newLength);
  // The tail and its new place may overlap, which memcpy does not allow.
  std::memmove(mBuffer + pos + n, mBuffer + pos, static_cast<size_t>(oldLength - pos));
  std::memcpy(mBuffer + pos, inserted.data(), static_cast<size_t>(n));
  mLength = newLength;
  mBuffer[mLength] = '\0';
  return *this;
}

// Removes n characters by moving the tail down: 3 from position 2 of "abcdef" leaves "abf". A
// negative n or a position outside the text changes nothing.
CStrPP& CStrPP::Delete(int32_t pos, int32_t n) {
  if (pos < 0 || pos >= mLength || n < 0) return *this;
  MakePrivate();
  // n == 0 means "to the end". Comparing with mLength - pos avoids the sum pos + n, which could
  // overflow.
  if (n == 0 || n > mLength - pos) n = mLength - pos;
  std::memmove(mBuffer + pos, mBuffer + pos + n, static_cast<size_t>(mLength - pos - n));
  mLength -= n;
  mBuffer[mLength] = '\0';
  return *this;
}

CStrPP& CStrPP::Replace(int32_t pos, int32_t n, const CStrPP& s) {
  const CStrPP replacement(s.ptr());  // s may be *this
  // Follows Delete's rules, so n == 0 replaces everything from pos on, and a negative n removes
  // nothing but still inserts.
  Delete(pos, n);
  return Insert(pos, replacement);
}

// The caller owns the returned array and frees it with delete[]; it never comes from the pool.
char* CStrPP::Copy(char*& out) const {
  out = new char[static_cast<size_t>(mLength) + 1];
  std::memcpy(out, mBuffer, static_cast<size_t>(mLength) + 1);
  return out;
}

// where selects the side: 0 the start, 1 both, 2 the end; other values do nothing. c == '\0'
// removes blanks, any other c just that character. "  ab " with 1 gives start 2 and end 4, so 2
// bytes move to the front.
CStrPP& CStrPP::Trim(int where, char c) {
  if (where < 0 || where > 2) return *this;
  MakePrivate();
  auto removable = [c](char x) { return c == '\0' ? IsBlank(x) : x == c; };
  int32_t start = 0;
  int32_t end = mLength;
  if (where == 0 || where == 1) {
    while (start < end && removable(mBuffer[start])) ++start;
  }
  if (where == 1 || where == 2) {
    while (end > start && removable(mBuffer[end - 1])) --end;
  }
  if (start > 0) std::memmove(mBuffer, mBuffer + start, static_cast<size_t>(end - start));
  mLength = end - start;
  mBuffer[mLength] = '\0';
  return *this;
}

// Fits the text to width: align 0 puts it left, 1 centres it, 2 puts it right. Flag 2 trims blanks
// at both ends first, and flag 1 allows longer text to be cut; without it, longer text stays
// whole.
CStrPP& CStrPP::Justify(int align, int width, int flags) {
  if ((flags & 2) != 0) Trim(1, '\0');
  if (width < 0) width = 0;
  if (mLength >= width) {
    if ((flags & 1) == 0 || mLength == width) return *this;
    switch (align) {
      case 0: SetStr(*this, 0, width); break;
      // Keeps the middle: 9 characters cut to 4 start at (9 - 4) / 2 = 2.
      case 1: SetStr(*this, (mLength - width) / 2, width); break;
      case 2: SetStr(*this, mLength - width, width); break;
      default: break;
    }
  } else {
    const int32_t surplus = width - mLength;
    switch (align) {
      case 0: AddStr(CStrPP(' ', surplus)); break;
      case 1: {
        // Computed before Insert changes mLength. For 3 characters in width 8, the left gets 5 / 2
        // = 2 spaces and the right 8 - 11 / 2 = 3, so an odd space goes to the right.
        const int32_t right = width - (mLength + width) / 2;
        Insert(0, CStrPP(' ', surplus / 2));
        AddStr(CStrPP(' ', right));
        break;
      }
      case 2: Insert(0, CStrPP(' ', surplus)); break;
      default: break;
    }
  }
  // Measures again up to the first NUL, so a text with a NUL inside gets shorter here.
  mLength = TextLength(mBuffer);
  return *this;
}

// ---- search ---------------------------------------------------------------------------------

int32_t CStrPP::Index(const CStrPP& s) const { return FindBytes(mBuffer, mLength, s.mBuffer, s.mLength, 0); }

// Starts the process's one remembered search, replacing any other string's. FindNext and FindPrev
// continue it from here; a miss clears it. Index finds the same position without touching it.
int32_t CStrPP::FindFirst(const char* s) {
  if (s == nullptr) s = "";
  SearchState& search = Search();
  const int32_t n = TextLength(s);
  const int32_t at = FindBytes(mBuffer, mLength, s, n, 0);
  if (at < 0) {
    search.Reset();
    return -1;
  }
  search.text.assign(s, static_cast<size_t>(n));
  search.in = this;
  search.pos = at;
  return at;
}

// Continues one position after the last match, so matches may overlap: "aa" in "aaa" is found at 0
// and then at 1. It searches the text as it is now, not as it was at FindFirst.
int32_t CStrPP::FindNext() {
  SearchState& search = Search();
  if (search.in != this) return -1;
  if (search.pos < 0 || search.pos >= mLength) {
    search.Reset();
    return -1;
  }
  const int32_t at =
      FindBytes(mBuffer, mLength, search.text.data(), static_cast<int32_t>(search.text.size()), search.pos + 1);
  if (at < 0) {
    search.Reset();
    return -1;
  }
  return search.pos = at;
}

// Steps back by the whole length of the searched text, so unlike FindNext it skips overlapping
// matches: in "aaaa", "aa" is found by FindLast at 2 and then here at 0.
int32_t CStrPP::FindPrev() {
  SearchState& search = Search();
  if (search.in != this) return -1;
  if (search.pos < 0) {
    search.Reset();
    return -1;
  }
  const int32_t n = static_cast<int32_t>(search.text.size());
  // An empty text steps back one position so that a walk backwards always ends.
  for (int32_t i = search.pos - (n > 0 ? n : 1); i >= 0; --i) {
    // The text may have become shorter since the last match, so the end is checked before
    // comparing.
    if (i + n <= mLength && std::memcmp(mBuffer + i, search.text.data(), static_cast<size_t>(n)) == 0)
      return search.pos = i;
  }
  search.Reset();
  return -1;
}

int32_t CStrPP::FindLast(const char* s) {
  if (s == nullptr) s = "";
  SearchState& search = Search();
  const int32_t n = TextLength(s);
  // Text longer than the string makes the start negative, and the search simply fails. Empty text
  // matches at mLength.
  for (int32_t i = mLength - n; i >= 0; --i) {
    if (std::memcmp(mBuffer + i, s, static_cast<size_t>(n)) == 0) {
      search.text.assign(s, static_cast<size_t>(n));
      search.in = this;
      search.pos = i;
      return i;
    }
  }
  search.Reset();
  return -1;
}

// Replaces up to count matches from the left and returns how many; a count of 0 or less replaces
// them all, as done never equals it. The work happens in a copy, so pattern and replacement may
// point into this string.
int32_t CStrPP::Sub(const char* pattern, const char* replacement, int32_t count) {
  if (pattern == nullptr || *pattern == '\0') return 0;
  if (replacement == nullptr) replacement = "";
  const std::string_view pat(pattern);
  const std::string_view rep(replacement);
  if (pat.size() > static_cast<size_t>(mLength)) return 0;
  std::string work(mBuffer, static_cast<size_t>(mLength));
  int32_t done = 0;
  size_t i = 0;
  while (i + pat.size() <= work.size()) {
    if (work.compare(i, pat.size(), pat) == 0) {
      work.replace(i, pat.size(), rep);
      ++done;
      if (done == count) break;
      // Skips the inserted text, so it is never matched again: "a" to "aa" in "aa" ends as "aaaa"
      // after 2 replacements.
      i += rep.size();
    } else {
      ++i;
    }
  }
  if (done > 0) SetBytes(work.data(), CheckedLength(static_cast<int64_t>(work.size())));
  return done;
}

// Returns the number of pieces in a new array the caller frees with delete[]. If the separator
// does not occur, it returns 0 and leaves parts as it was. Neighbouring separators give empty
// pieces.
int32_t CStrPP::Split(CStrPP*& parts, const char* separator) const {
  if (mLength == 0 || separator == nullptr || *separator == '\0') return 0;
  const int32_t n = TextLength(separator);
  int32_t matches = 0;
  // Counts overlapping matches too, so the array may be larger than needed but never too small.
  // "aaa" split at "aa" counts 2 and allocates 3, yet the loop below fills only "" and "a" and
  // returns 2.
  for (int32_t i = 0; i + n <= mLength; ++i) {
    if (std::memcmp(mBuffer + i, separator, static_cast<size_t>(n)) == 0) ++matches;
  }
  if (matches == 0) return 0;
  parts = new CStrPP[static_cast<size_t>(matches) + 1];
  int32_t filled = 0;
  int32_t start = 0;
  int32_t i = 0;
  while (i + n <= mLength) {
    if (std::memcmp(mBuffer + i, separator, static_cast<size_t>(n)) == 0) {
      parts[filled++] = CStrPP(*this, start, i - start);
      i += n;
      start = i;
    } else {
      ++i;
    }
  }
  parts[filled++] = CStrPP(*this, start, mLength - start);
  return filled;
}

// ---- buffer ---------------------------------------------------------------------------------

int32_t CStrPP::SetSize(int32_t n) {
  // Sets the length to exactly n, cutting the text or padding it with NULs, and ignores the growth
  // settings. "abc" with n = 5 has length 5 and two NULs before the terminator. A borrowed string
  // ends up owned.
  if (n < 0) n = 0;
  CheckedLength(n);
  const int32_t keep = mLength < n ? mLength : n;
  char* fresh = FreshBuffer(n + 1);
  std::memmove(fresh, mBuffer, static_cast<size_t>(keep));
  std::memset(fresh + keep, 0, static_cast<size_t>(n + 1 - keep));
  Release();
  mBuffer = fresh;
  mCapacity = n + 1;
  mLength = n;
  return n;
}

void CStrPP::Minimize() {
  // Borrowed strings are skipped: a shared block has its size recorded for its release and may
  // have other holders.
  if (OwnsBuffer() && mCapacity > mLength + 1) SetSize(mLength);
}

// Switching to borrowed makes this string the first holder of a shared block, which later copies
// join. Switching back takes a private copy. Asking for the current mode changes nothing.
void CStrPP::putMode(enumDDStringMode mode) {
  if (mode == DDStringModeBorrowed && mMode == DDStringModeOwned) {
    // gEmpty must not enter a shared block, whose last holder frees its data.
    OwnEmptyBuffer();
    if (mBuffer == mSmall) {  // a shared buffer lives apart from the string: other strings hold it
      mCapacity = std::max(mCapacity, mLength + 1);
      char* own = NewBuffer(mCapacity);
      std::memcpy(own, mSmall, static_cast<size_t>(mLength) + 1);
      mBuffer = own;
    }
    mShared = new SharedBuffer{mBuffer, 1, mCapacity};
    mMode = DDStringModeBorrowed;
  } else if (mode == DDStringModeOwned) {
    MakePrivate();
  }
}

// ---- binary and XML forms -------------------------------------------------------------------

void CStrPP::Serialize(std::ostream& s) const {
  // An empty text is just its length. Otherwise the terminator follows the characters, so "abc" is
  // written as 3 and then 4 bytes; Deserialize counts on this extra byte.
  WriteInt32(s, mLength);
  if (mLength > 0) WriteBytes(s, mBuffer, static_cast<size_t>(mLength) + 1);
}

void CStrPP::Deserialize(std::istream& s) {
  const int32_t length = ReadInt32(s);
  if (length <= 0) {
    SetBytes("", 0);
    return;
  }
  // Widened before adding 1, so the largest int32_t length does not overflow.
  const std::string block = ReadByteBlock(s, static_cast<int64_t>(length) + 1, "string");
  SetStr(block.c_str());  // the characters before the first NUL
}

std::ostream& CStrPP::ToXML(std::ostream& s) const {
  s.put('"');
  s.write(mBuffer, mLength);
  s.put('"');
  return s;
}

// ---- class-wide settings --------------------------------------------------------------------

void CStrPP::SetMinLength(int32_t n) {
  if (n >= 0) gMinLength = n;
}
// Zero is refused because CapacityFor divides by this value.
void CStrPP::SetIncLength(int32_t n) {
  if (n > 0) gIncLength = n;
}
int32_t CStrPP::GetMinLength() { return gMinLength; }
int32_t CStrPP::GetIncLength() { return gIncLength; }
void CStrPP::SetCompare(CompareFunc f) { gCompare = f != nullptr ? f : ByteCompare; }
// Replaces whatever SetCompare installed, for all strings.
void CStrPP::SetCaseSensitivity(int sensitive) { gCompare = sensitive != 0 ? ByteCompare : NoCaseCompare; }
void CStrPP::SetToUpper(CaseFunc f) { gToUpper = f != nullptr ? f : StdToUpper; }
void CStrPP::SetToLower(CaseFunc f) { gToLower = f != nullptr ? f : StdToLower; }
int CStrPP::strCompare(const char* a, const char* b) { return gCompare(a != nullptr ? a : "", b != nullptr ? b : ""); }
int CStrPP::strToUpper(int c) { return gToUpper(c); }
int CStrPP::strToLower(int c) { return gToLower(c); }

// ---- free operations ------------------------------------------------------------------------

CStrPP operator+(const CStrPP& a, const CStrPP& b) {
  // Starts from the characters rather than the copy constructor, so the result never joins a
  // shared block of a; a is read up to its first NUL.
  CStrPP r(a.ptr());
  r.AddStr(b);
  return r;
}

CStrPP operator+(const char* a, const CStrPP& b) {
  CStrPP r(a);
  r.AddStr(b);
  return r;
}

CStrPP operator+(const CStrPP& a, const char* b) {
  CStrPP r(a.ptr());
  r.AddStr(b);
  return r;
}

std::ostream& operator<<(std::ostream& os, const CStrPP& s) { return os << s.ptr(); }

// All comparisons go through strCompare, so after SetCaseSensitivity(0) "ABC" equals "abc"
// everywhere. An order built before such a change, as in a sorted container, may no longer hold.
bool operator==(const CStrPP& a, const CStrPP& b) { return CStrPP::strCompare(a, b) == 0; }
bool operator==(const CStrPP& a, const char* b) { return CStrPP::strCompare(a, b) == 0; }
bool operator==(const char* a, const CStrPP& b) { return CStrPP::strCompare(a, b) == 0; }
bool operator!=(const CStrPP& a, const CStrPP& b) { return CStrPP::strCompare(a, b) != 0; }
bool operator!=(const CStrPP& a, const char* b) { return CStrPP::strCompare(a, b) != 0; }
bool operator!=(const char* a, const CStrPP& b) { return CStrPP::strCompare(a, b) != 0; }
bool operator<(const CStrPP& a, const CStrPP& b) { return CStrPP::strCompare(a, b) < 0; }
bool operator<(const CStrPP& a, const char* b) { return CStrPP::strCompare(a, b) < 0; }
bool operator<(const char* a, const CStrPP& b) { return CStrPP::strCompare(a, b) < 0; }
bool operator<=(const CStrPP& a, const CStrPP& b) { return CStrPP::strCompare(a, b) <= 0; }
bool operator<=(const CStrPP& a, const char* b) { return CStrPP::strCompare(a, b) <= 0; }
bool operator<=(const char* a, const CStrPP& b) { return CStrPP::strCompare(a, b) <= 0; }
bool operator>(const CStrPP& a, const CStrPP& b) { return CStrPP::strCompare(a, b) > 0; }
bool operator>(const CStrPP& a, const char* b) { return CStrPP::strCompare(a, b) > 0; }
bool operator>(const char* a, const CStrPP& b) { return CStrPP::strCompare(a, b) > 0; }
bool operator>=(const CStrPP& a, const CStrPP& b) { return CStrPP::strCompare(a, b) >= 0; }
bool operator>=(const CStrPP& a, const char* b) { return CStrPP::strCompare(a, b) >= 0; }
bool operator>=(const char* a, const CStrPP& b) { return CStrPP::strCompare(a, b) >= 0; }
