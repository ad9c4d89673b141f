#pragma once
// CStrPP: the object model's string class. One NUL-terminated buffer of 8-bit characters
// (UTF-8 bytes, no code page assumed) per string, no sharing except in borrowed mode. An empty
// text set or copied uses one shared empty buffer: most texts of a model are empty, and copying
// them then costs nothing.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>

enum enumDDStringMode : int32_t {
  DDStringModeOwned = 0,    // the string owns its buffer
  DDStringModeBorrowed = 1  // the buffer is shared with other borrowed strings and never freed by this one
};

class CStrPP {
public:
  using CompareFunc = int (*)(const char*, const char*);
  using CaseFunc = int (*)(int);

  // Format used by every conversion of a floating-point number to text unless one is given.
  static constexpr const char* DefaultFloatFormat = "%0.4lg";
  // A count for Mid meaning "up to the end".
  static constexpr int32_t MidToEnd = 0x7FFF;

  CStrPP();
  CStrPP(char c, int32_t n);
  CStrPP(const char* s);  // null gives the empty string
  CStrPP(const char* s, int32_t pos, int32_t n);
  CStrPP(const CStrPP& s);  // shares the buffer when s is borrowed
  CStrPP(CStrPP&& s) noexcept;
  CStrPP(const CStrPP& s, int32_t pos, int32_t n);
  CStrPP(int v);
  CStrPP(long v);
  CStrPP(long long v);
  CStrPP(unsigned int v);
  CStrPP(unsigned long v);
  CStrPP(unsigned long long v);
  // The value formatted with format (checked; a null format means DefaultFloatFormat).
  CStrPP(double v, const char* format = nullptr);
  CStrPP(float v, const char* format = nullptr);
  explicit CStrPP(const std::string& s);  // the characters before the first NUL
  virtual ~CStrPP();

  // ---- access ----
  int32_t Len() const { return mLength; }
  int32_t Length() const { return mLength; }
  char* ptr() { return mBuffer; }
  const char* ptr() const { return mBuffer; }
  char* ptr(int32_t pos) { return mBuffer + pos; }  // no check
  const char* ptr(int32_t pos) const { return mBuffer + pos; }
  operator const char*() const { return mBuffer; }
  explicit operator char() const { return mBuffer[0]; }  // explicit: keeps `if (s)` and `s + n` unambiguous
  char operator*() const { return mBuffer[0]; }
  char* operator()() { return mBuffer; }
  const char* operator()() const { return mBuffer; }
  char* operator()(int32_t pos) { return mBuffer + pos; }
  const char* operator()(int32_t pos) const { return mBuffer + pos; }
  CStrPP operator()(int32_t pos, int32_t n) const;  // at most n characters from pos
  std::string str() const { return std::string(mBuffer, static_cast<size_t>(mLength)); }

  // Reference to the character at i; to the terminating NUL when i is outside 0..length.
  template <typename I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
  char& operator[](I i) {
    return CharAt(static_cast<long long>(i));
  }
  template <typename I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
  const char& operator[](I i) const {
    return CharAt(static_cast<long long>(i));
  }

  // ---- assignment and appending ----
  CStrPP& operator=(const CStrPP& s);
  CStrPP& operator=(CStrPP&& s) noexcept;
  CStrPP& operator=(const char* s);
  CStrPP& operator=(char c);
  CStrPP& operator=(int v);
  CStrPP& operator=(long v);
  CStrPP& operator=(long long v);
  CStrPP& operator=(unsigned int v);
  CStrPP& operator=(unsigned long v);
  CStrPP& operator=(unsigned long long v);
  CStrPP& operator=(double v);  // DefaultFloatFormat
  CStrPP& operator=(float v);

  CStrPP& operator<<(const CStrPP& s);
  CStrPP& operator<<(const char* s);
  CStrPP& operator<<(char c);
  CStrPP& operator<<(int v);
  CStrPP& operator<<(long v);
  CStrPP& operator<<(long long v);
  CStrPP& operator<<(unsigned int v);
  CStrPP& operator<<(unsigned long v);
  CStrPP& operator<<(unsigned long long v);
  CStrPP& operator<<(double v);  // DefaultFloatFormat
  CStrPP& operator<<(float v);

  CStrPP& operator+=(const CStrPP& s) { return AddStr(s); }
  CStrPP& operator+=(const char* s) { return AddStr(s); }
  CStrPP& operator+=(char c) { return AddStr(c); }

  CStrPP& operator*=(int32_t k);  // k copies of itself; k <= 0 gives the empty string

  // Appending. A null text appends nothing.
  CStrPP& AddStr(const CStrPP& s);
  CStrPP& AddStr(const char* s);
  CStrPP& AddStr(char c);

  // Number to text, replacing the content.
  void ltos(long long v);
  void ultos(unsigned long long v);
  // v formatted with format through the checked formatter; null format: DefaultFloatFormat.
  void dtos(double v, const char* format = nullptr);

  // ---- case ----
  CStrPP& toUpper();
  CStrPP& toLower();

  // ---- numbers from text: leading blanks, optional sign, decimal digits; 0 when none ----
  int Value(int& v) const;                    // saturates to the 32-bit range
  unsigned int Value(unsigned int& v) const;  // as strtoul on 32 bits
  long Value(long& v) const;                  // 64 bits, saturating
  long long Value(long long& v) const;
  unsigned long Value(unsigned long& v) const;  // as strtoull
  unsigned long long Value(unsigned long long& v) const;
  double Value(double& v) const;  // decimal or exponent form, C locale
  float Value(float& v) const;

  // ---- pieces ----
  CStrPP Left(int32_t n) const;
  CStrPP Right(int32_t n) const;
  CStrPP Mid(int32_t pos, int32_t n = MidToEnd) const;  // n < 0 or MidToEnd: to the end
  CStrPP SubStr(int32_t pos, int32_t n) const;
  CStrPP& Insert(int32_t pos, const CStrPP& s);  // nothing when pos > length
  CStrPP& Delete(int32_t pos, int32_t n);        // n == 0: to the end; nothing when pos >= length
  CStrPP& Replace(int32_t pos, int32_t n, const CStrPP& s);
  // Allocates length + 1 bytes with new[] holding the text; the caller frees it with delete[].
  char* Copy(char*& out) const;

  // where: 0 start, 1 both ends, 2 end, other: nothing. c == 0 trims white space.
  CStrPP& Trim(int where, char c = 0);
  // align: 0 left, 1 centre, 2 right. flags: 1 cut to width, 2 trim first.
  CStrPP& Justify(int align, int width, int flags);

  // ---- search ----
  // One remembered search in the whole process (not thread-safe; the model lives on one thread).
  int32_t FindFirst(const char* s);
  int32_t FindNext();
  int32_t FindPrev();
  int32_t FindLast(const char* s);
  int32_t Index(const CStrPP& s) const;  // first occurrence or -1; leaves the search alone

  // Replaces pattern by replacement, at most count times (count <= 0: all). Returns the number done.
  int32_t Sub(const char* pattern, const char* replacement, int32_t count = 0);
  // Splits at separator into a new[]-allocated array (caller frees with delete[]).
  // Returns the number of parts; 0 (parts untouched) for an empty string or no separator.
  int32_t Split(CStrPP*& parts, const char* separator) const;

  // ---- buffer ----
  int32_t SetSize(int32_t n);  // exact buffer of n + 1 bytes, length n; the caller fills the rest
  void Minimize();
  int32_t Capacity() const { return mCapacity; }
  void putMode(enumDDStringMode mode);
  enumDDStringMode getMode() const { return mMode; }

  // ---- binary and XML forms ----
  // int32 length, then (length > 0) the characters and their NUL.
  virtual void Serialize(std::ostream& s) const;
  // Throws ESerializeException 0x80005000 when the stream ends early or the length is impossible.
  virtual void Deserialize(std::istream& s);
  // A double quote, the characters unescaped, a double quote.
  virtual std::ostream& ToXML(std::ostream& s) const;

  // ---- class-wide settings ----
  static void SetMinLength(int32_t n);  // n >= 0
  static void SetIncLength(int32_t n);  // n > 0; other values are ignored
  static int32_t GetMinLength();
  static int32_t GetIncLength();
  static void SetCompare(CompareFunc f);  // null restores the byte-wise compare
  static void SetCaseSensitivity(int sensitive);
  static void SetToUpper(CaseFunc f);  // null restores the standard conversion
  static void SetToLower(CaseFunc f);
  // The installed compare (null texts count as empty), and the installed case conversions.
  static int strCompare(const char* a, const char* b);
  static int strToUpper(int c);
  static int strToLower(int c);

protected:
  void Init();
  void SetStr(const CStrPP& s);
  void SetStr(const CStrPP& s, int32_t pos, int32_t n);
  void SetStr(const char* s);
  void SetStr(const char* s, int32_t pos, int32_t n);
  void SetStr(char c, int32_t n);
  int32_t GetSize(int32_t n);  // sets the capacity a buffer for n characters takes

private:
  struct SharedBuffer;
  static int32_t CapacityFor(int32_t n);  // the capacity a buffer for n characters takes
  // A buffer of `capacity` bytes apart from the string, and its release with the same capacity.
  static char* NewBuffer(int32_t capacity);
  static void FreeBuffer(char* buffer, int32_t capacity) noexcept;
  char& CharAt(long long i);  // first gives an empty text a buffer of its own
  const char& CharAt(long long i) const;
  void SetBytes(const char* p, int32_t n);  // p may point into the own buffer
  void AppendBytes(const char* p, int32_t n);
  void Reserve(int32_t newLength);  // ensures length + 1 fits; keeps the content
  void MakePrivate();               // a borrowed string takes its own copy
  void OwnEmptyBuffer();            // an empty text gets a buffer of its own instead of the shared one
  void Release();
  bool OwnsBuffer() const;
  // A buffer of at least `capacity` bytes for the text to move into: the string's own small buffer
  // when it is large enough (it may be the one in use: callers move, not copy), else a new one.
  char* FreshBuffer(int32_t capacity);
  // Takes over the text of `s` (a move); s is left empty.
  void TakeFrom(CStrPP& s) noexcept;

  // Texts that fit (the minimum capacity and one step, by default) live in the string itself: the
  // engine copies items with their names and labels on every read and store.
  static constexpr int32_t kSmallCapacity = 25;

  int32_t mLength = 0;
  char* mBuffer = nullptr;
  int32_t mCapacity = 0;
  enumDDStringMode mMode = DDStringModeOwned;
  SharedBuffer* mShared = nullptr;
  char mSmall[kSmallCapacity];
};

CStrPP operator+(const CStrPP& a, const CStrPP& b);
CStrPP operator+(const char* a, const CStrPP& b);  // null a counts as empty
CStrPP operator+(const CStrPP& a, const char* b);  // null b appends nothing
std::ostream& operator<<(std::ostream& os, const CStrPP& s);

// Comparisons go through CStrPP::strCompare.
bool operator==(const CStrPP& a, const CStrPP& b);
bool operator==(const CStrPP& a, const char* b);
bool operator==(const char* a, const CStrPP& b);
bool operator!=(const CStrPP& a, const CStrPP& b);
bool operator!=(const CStrPP& a, const char* b);
bool operator!=(const char* a, const CStrPP& b);
bool operator<(const CStrPP& a, const CStrPP& b);
bool operator<(const CStrPP& a, const char* b);
bool operator<(const char* a, const CStrPP& b);
bool operator<=(const CStrPP& a, const CStrPP& b);
bool operator<=(const CStrPP& a, const char* b);
bool operator<=(const char* a, const CStrPP& b);
bool operator>(const CStrPP& a, const CStrPP& b);
bool operator>(const CStrPP& a, const char* b);
bool operator>(const char* a, const CStrPP& b);
bool operator>=(const CStrPP& a, const CStrPP& b);
bool operator>=(const CStrPP& a, const char* b);
bool operator>=(const char* a, const CStrPP& b);
