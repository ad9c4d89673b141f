/*
 * Turns the data items of a transaction into frame bytes and back. BuildFrame and ParseFrame find
 * the transaction's item list and run one FrameWalk over it, which handles both directions so that
 * writing and reading follow the same layout. The walk keeps the byte buffer, a position in it and
 * the state of an open bit field; an item is dispatched by mask and referenced kind, then its
 * value by type kind. An item that fails ends the walk, after a report that also sets the
 * transaction's communication result. Exceptions stay inside the codec: they end as a false
 * answer.
 */
#include "ddmodel/context/FrameCodec.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoredFailure.h"

namespace {

constexpr int32_t kErrorNoObject = 1000;
constexpr int32_t kErrorIncompleteField = 1010;
constexpr int32_t kErrorUnsupportedType = 1011;
constexpr int32_t kErrorShortReply = 1012;

// Ends the walk over the items: a reply too short for the current item.
struct PastTheEnd {};
// Ends a build: the frame would pass its limit.
struct TooLong {};

// Lower-case digits give -1 too, so FromHex treats "a0" as a blank followed by the lone digit 0.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The characters of a text as frame bytes: one per code point, "?" above U+00FF (and for bytes
// that are not UTF-8).
std::vector<uint8_t> TextToBytes(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    // "?" stands until a valid one- or two-byte sequence replaces it; a stray continuation byte or
    // a cut lead byte therefore gives one "?" and moves on by one byte.
    uint32_t code = '?';
    size_t length = 1;
    if (c < 0x80) {
      code = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size() && (static_cast<uint8_t>(text[i + 1]) & 0xC0) == 0x80) {
      // C3 A9 gives (3 << 6) | 0x29 = 0xE9, one frame byte; C4 80 gives 0x100, which has no byte
      // and becomes "?".
      code = ((c & 0x1Fu) << 6) | (static_cast<uint8_t>(text[i + 1]) & 0x3Fu);
      length = 2;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
    }
    if (length > 2) {
      // Beyond U+07FF: no byte of its own. Skip the continuation bytes that follow.
      size_t n = 1;
      while (n < length && i + n < text.size() && (static_cast<uint8_t>(text[i + n]) & 0xC0) == 0x80) ++n;
      length = n;
    }
    out.push_back(code <= 0xFF ? static_cast<uint8_t>(code) : static_cast<uint8_t>('?'));
    i += length;
  }
  return out;
}

// The reverse of TextToBytes: each byte is a code point up to U+00FF, so 0xE9 becomes the UTF-8
// pair C3 A9 and the text may be longer than n.
std::string BytesToText(const uint8_t* bytes, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// Bytes a value of the type takes in the frame (0: no fixed width; -1 unsupported).
int32_t RawWidth(int32_t kind) {
  switch (kind) {
    case ddvTDate: return 3;
    case ddvTTime:
    case ddvTDuration: return 6;
    case ddvTDateAndTime: return 7;
    case ddvTTimeValue: return 8;
    // Kinds sized by their type and kinds a frame cannot carry both end here; FieldWidth tells
    // them apart.
    default: return 0;
  }
}

bool IsIntegerKind(int32_t kind) {
  return kind == ddvTInt || kind == ddvTUnsigned || kind == ddvTEnumerator || kind == ddvTBitEnumerator ||
         kind == ddvTIndex;
}

bool IsTextKind(int32_t kind) {
  return kind == ddvTASCII || kind == ddvTPassword || kind == ddvTBitString || kind == ddvTEUC || kind == ddvTOCtet ||
         kind == ddvTVisible;
}

// The number of the highest byte (1 to 4) that holds a set bit of the mask.
size_t MaskWidth(uint32_t mask) {
  // An empty mask also gives 1, and 0x0300 gives 2. Testing n < 4 before the shift keeps the shift
  // below 32 bits, where it is defined.
  size_t n = 1;
  while (n < 4 && (mask >> (8 * n)) != 0) ++n;
  return n;
}

// Gives 32 for an empty mask, which would be no valid shift count; MaskedItem is entered only with
// a mask that has a bit set.
int LowestSetBit(uint32_t mask) {
  int bit = 0;
  while (bit < 32 && ((mask >> bit) & 1u) == 0) ++bit;
  return bit;
}

// One build or parse of a frame.
class FrameWalk {
public:
  FrameWalk(IEngineContext* hub, CDDTransactionDef& transaction, FrameParty party, bool build)
      : m_Hub(hub), m_Transaction(transaction), m_Party(party), m_Build(build) {}

  std::vector<uint8_t> bytes;

  // Walks the items; false at the first item that fails.
  bool Walk(CDDDataItemList* items) {
    // A transaction without a list has an empty frame, which counts as success.
    if (!items) return true;
    for (CDDDataItem& item : *items) {
      // Kept for Report, which puts this item's name into the message.
      m_Item = &item;
      bool ok = false;
      // While building, an exception passes through to BuildFrame, which drops the whole frame.
      // While parsing, it is reported here against the current item and the values already stored
      // remain.
      if (m_Build) {
        ok = Item(item);
      } else {
        try {
          ok = Item(item);
        } catch (const TooLong&) {
          throw;
        } catch (...) {
          Report(kErrorShortReply, true);
          ok = false;
        }
      }
      if (!ok) return false;
    }
    return true;
  }

private:
  // ---- one item ----
  bool Item(CDDDataItem& item) {
    const auto mask = static_cast<uint32_t>(item.getMask());
    bool stop = false;
    // An item without a mask arrives while the bit field still lacks bits. CloseField must run
    // before the item is handled, because m_Position still points at the start of that field. With
    // the single mask 0x0F at byte 0, the position moves to 1, the plain item takes byte 1, and
    // the walk then stops.
    if (mask == 0 && m_FieldOpen) {
      Report(kErrorIncompleteField, false);
      CloseField();
      stop = true;
    }
    const bool ok = mask != 0 ? MaskedItem(item, mask) : PlainItem(item);
    return ok && !stop;
  }

  bool PlainItem(CDDDataItem& item) {
    if (item.getKind() != i_dddiTReference) {
      if (m_Build) {
        // An item without a constant is written as 0, so the items after it keep their places.
        const CDDCommonVariant* constant = item.getcConstantValue();
        Field(1)[0] = static_cast<uint8_t>(constant ? constant->getLong() & 0xFF : 0);
      } else {
        // The byte must be present but is not compared with the expected constant.
        kv::Discard(Read(1));
      }
      return true;
    }
    CDDObject* object = item.getReferencedObject();
    // The declared kind decides, not the object found: a reference declared as a variable whose
    // object is missing is an error, while a kind without a case takes no bytes.
    switch (ReferencedKind(item)) {
      case i_ddoKVariableDef: {
        CDDVariable* variable = object ? object->CastToVariable() : nullptr;
        if (!variable) return ReportNoObject();
        return Value(*variable, item.getInfo());
      }
      case i_ddoKArrayDef: {
        CDDArray* array = object ? object->CastToArray() : nullptr;
        CDDVariable* element = array ? array->getTypeVariable() : nullptr;
        if (!element) return ReportNoObject();
        for (int32_t i = 0; i < array->getNumberOfElements(); ++i) {
          if (!ArrayElement(*array, *element, i)) return ReportNoObject();
        }
        // Set only when the last element has been read; a short reply leaves the flag as it was.
        if (!m_Build) array->putAvailable(true);
        return true;
      }
      case i_ddoKRecordDef: {
        CDDRecord* record = object ? object->CastToRecord() : nullptr;
        if (!record) return ReportNoObject();
        if (CDDMemberList* members = record->getMembers()) {
          for (CDDMember& member : *members) {
            CDDVariable* variable = member.getVariable();
            if (!variable) return ReportNoObject();
            // The members are read as if the item were not INFO; only a pending write keeps a
            // member from being stored.
            if (!Value(*variable, false)) return false;
          }
        }
        return true;
      }
      default: return true;
    }
  }

  bool MaskedItem(CDDDataItem& item, uint32_t mask) {
    CDDVariable* variable = nullptr;
    // A masked constant has no variable: it is built from the item's constant and, unlike an
    // unmasked one, stored back into the item when read.
    if (item.getKind() == i_dddiTReference) {
      CDDObject* object = item.getReferencedObject();
      variable = object ? object->CastToVariable() : nullptr;
      if (!variable) return ReportNoObject();
    }
    if (!m_FieldOpen) {
      m_FieldOpen = true;
      // m_Position stays at the start of the field while it is open, since its width is known only
      // once all its masks are.
      m_FieldStart = m_Position;
      m_FieldMask = 0;
    }
    m_FieldMask |= mask;
    // The width comes from the masks met so far and may grow: 0x0F alone needs one byte, 0x0F with
    // 0x0F00 two. Ensure adds the new byte as zero and keeps the bits already written.
    const size_t width = MaskWidth(m_FieldMask);
    const int shift = LowestSetBit(mask);
    uint8_t* field = m_Build ? Ensure(m_FieldStart, width) : ReadAt(m_FieldStart, width);
    uint32_t bits = 0;
    // The first byte holds the lowest mask bits, the opposite of the byte order used for whole
    // numbers in BigEndian.
    for (size_t i = 0; i < width; ++i) bits |= static_cast<uint32_t>(field[i]) << (8 * i);
    if (m_Build) {
      const CDDCommonVariant* value = variable ? variable->getValue() : item.getcConstantValue();
      const auto number = static_cast<uint32_t>(value ? value->getLong() : 0);
      // Only the bits under the mask change. With mask 0x30, value 2 gives 0x20, while value 5 is
      // cut to 0x10 so that it cannot spill into a neighbour.
      bits = (bits & ~mask) | ((number << shift) & mask);
      for (size_t i = 0; i < width; ++i) field[i] = static_cast<uint8_t>(bits >> (8 * i));
    } else {
      const CDDCommonVariant read(static_cast<long>((bits & mask) >> shift));
      if (!variable) {
        item.putConstantValue(read);
      } else {
        Store(*variable, item.getInfo(), read);
      }
    }
    // Width 4 needs its own case because shifting a 32-bit value by 32 is undefined.
    const uint32_t full = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1u;
    // Masks 0x0F and 0xF0 together make 0xFF, so the second one closes a one-byte field and the
    // next masked item opens a new one.
    if ((m_FieldMask & full) == full) CloseField();
    return true;
  }

  void CloseField() {
    m_Position = m_FieldStart + MaskWidth(m_FieldMask);
    m_FieldOpen = false;
  }

  // The reference's own definition comes before the resolved object's, so the kind is known even
  // when the object cannot be found. Without either, the item counts as undefined and takes no
  // bytes.
  int32_t ReferencedKind(CDDDataItem& item) const {
    if (const CDDReference* reference = item.getcReference(); reference && reference->getcDefinition())
      return reference->getcDefinition()->getKind();
    const CDDObject* object = item.getcReferencedObject();
    return object && object->getcDefinition() ? object->getcDefinition()->getKind() : i_ddoKUndefined;
  }

  // ---- values ----
  bool Value(CDDVariable& variable, bool info) {
    const CDDType* type = variable.getcTypeInfo();
    const int32_t kind = type ? type->getKind() : ddvTUndefined;
    const int32_t size = type ? type->getSize() : 0;
    if (m_Build) {
      // Clears what an earlier build left, so an error text on the variable belongs to this frame.
      variable.putErrorText(CStrPP());
      variable.putErrorCode(0);
    }
    // Must come before Encode and Decode: their last branch takes whatever kind remains as a date
    // or time and would handle an unknown one as zero bytes wide.
    if (!Supported(kind, size)) {
      UnsupportedType(kind, &variable);
      return false;
    }
    if (m_Build) {
      Encode(kind, size, *variable.getValue());
    } else {
      Store(variable, info, Decode(kind, size));
    }
    return true;
  }

  bool ArrayElement(CDDArray& array, const CDDVariable& element, int32_t index) {
    const CDDType* type = element.getcTypeInfo();
    const int32_t kind = type ? type->getKind() : ddvTUndefined;
    const int32_t size = type ? type->getSize() : 0;
    if (!Supported(kind, size)) {
      UnsupportedType(kind, nullptr);
      return false;
    }
    if (m_Build) {
      const CDDCommonVariant* value = array.getcItem(index);
      if (!value) return false;
      Encode(kind, size, *value);
    } else {
      // Array elements are stored without the INFO and pending-write tests that Store makes for
      // variables.
      array.putItem(index, Decode(kind, size));
    }
    return true;
  }

  static bool Supported(int32_t kind, int32_t size) { return CFrameCodec::FieldWidth(kind, size) >= 0; }

  void Store(CDDVariable& variable, bool info, const CDDCommonVariant& value) {
    // The bytes have already been consumed by the caller, so skipping the store does not shift the
    // following items. A value waiting to be written is not replaced by the one read.
    if (info || variable.getToBeWritten()) return;
    variable.putValue(value);
    variable.putAvailable(true);
  }

  void Encode(int32_t kind, int32_t size, const CDDCommonVariant& value) {
    if (kind == ddvTFloat) {
      const float f = value.getFloat();
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      BigEndian(Field(4), 4, bits);
    } else if (kind == ddvTDouble) {
      const double d = value.getDouble();
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      BigEndian(Field(8), 8, bits);
    } else if (IsIntegerKind(kind)) {
      const uint32_t number = kind == ddvTInt ? static_cast<uint32_t>(value.getLong()) : value.getUnsignedLong();
      const size_t used = size > 4 ? 4 : static_cast<size_t>(size);
      // Size 2 writes 258 as 01 02 and size 1 cuts 300 to 2C. Size 6 puts the number into the
      // first four bytes and leaves the last two zero.
      BigEndian(Field(static_cast<size_t>(size)), used, number);
    } else if (IsTextKind(kind)) {
      const std::vector<uint8_t> text = TextToBytes(value.getString().str());
      uint8_t* field = Field(static_cast<size_t>(size > 0 ? size : 0));
      // "AB" in a field of size 4 becomes 41 42 20 20.
      for (int32_t i = 0; i < size; ++i) field[i] = i < static_cast<int32_t>(text.size()) ? text[i] : ' ';
    } else if (kind == ddvTPackedASCII) {
      const std::vector<uint8_t> text = TextToBytes(value.getString().str());
      // Reserves one byte per character although only six bits of each are used: four characters
      // fill three bytes and the fourth stays zero.
      uint8_t* field = Field(static_cast<size_t>(size > 0 ? size : 0));
      for (int32_t i = 0; i < size; ++i) {
        const uint8_t c = i < static_cast<int32_t>(text.size()) ? text[i] : ' ';
        if (c < 32 || c > 95) continue;  // no 6-bit code: the field keeps its bits
        // "A" (65) becomes 1 and "0" (48) stays 48, so the range 32 to 95 fits six bits.
        const uint8_t code = c >= 64 ? static_cast<uint8_t>(c - 64) : c;
        for (int b = 0; b < 6; ++b) {
          // Bits run on from character to character, highest first: the second character starts at
          // bit 6, mask 0x02 of the first byte.
          const size_t k = static_cast<size_t>(6 * i + b);
          const uint8_t bit = static_cast<uint8_t>(0x80u >> (k % 8));
          if ((code >> (5 - b)) & 1)
            field[k / 8] |= bit;
          else
            field[k / 8] &= static_cast<uint8_t>(~bit);
        }
      }
    } else {
      const size_t n = static_cast<size_t>(RawWidth(kind));
      const double d = value.getDouble();
      uint8_t image[8];
      std::memcpy(image, &d, 8);
      // The first n bytes of the double's memory image are copied as they are, without the byte
      // swap that Float and Double get.
      std::memcpy(Field(n), image, n);
    }
  }

  CDDCommonVariant Decode(int32_t kind, int32_t size) {
    if (kind == ddvTFloat) {
      const auto bits = static_cast<uint32_t>(FromBigEndian(Read(4), 4));
      float f;
      std::memcpy(&f, &bits, 4);
      return CDDCommonVariant(f);
    }
    if (kind == ddvTDouble) {
      const uint64_t bits = FromBigEndian(Read(8), 8);
      double d;
      std::memcpy(&d, &bits, 8);
      return CDDCommonVariant(d);
    }
    if (IsIntegerKind(kind)) {
      const size_t used = size > 4 ? 4 : static_cast<size_t>(size);
      const uint8_t* field = Read(static_cast<size_t>(size));
      auto number = static_cast<uint32_t>(FromBigEndian(field, used));
      // Fills the upper bits from the sign: one byte FF becomes 0xFFFFFFFF, which is -1. With four
      // bytes used the sign is already in place, and the shift by 32 would be undefined.
      if (kind == ddvTInt && used < 4 && (field[0] & 0x80) != 0) number |= ~0u << (8 * used);
      // Int as its signed value, the unsigned kinds as their 32 bits (255 stays 255).
      return CDDCommonVariant(kind == ddvTInt ? static_cast<long>(static_cast<int32_t>(number))
                                              : static_cast<long>(number));
    }
    if (IsTextKind(kind)) {
      if (size <= 0 || m_Position >= bytes.size()) throw PastTheEnd{};
      // A text may be cut short by the end of the frame as long as one byte is left. The position
      // still moves by the full size, so any later item that reads bytes fails as past the end.
      const size_t available = std::min(bytes.size() - m_Position, static_cast<size_t>(size));
      CDDCommonVariant text(CStrPP(BytesToText(bytes.data() + m_Position, available)));
      m_Position += static_cast<size_t>(size);
      return text;
    }
    if (kind == ddvTPackedASCII) {
      const uint8_t* field = Read(static_cast<size_t>(size > 0 ? size : 0));
      std::string text;
      for (int32_t i = 0; i < size; ++i) {
        uint8_t code = 0;
        for (int b = 0; b < 6; ++b) {
          const size_t k = static_cast<size_t>(6 * i + b);
          code = static_cast<uint8_t>((code << 1) | ((field[k / 8] >> (7 - k % 8)) & 1));
        }
        // Undoes the packing: codes 0 to 31 are the characters 64 to 95, the others stand for
        // themselves.
        text += static_cast<char>(code < 32 ? code + 64 : code);
      }
      return CDDCommonVariant(CStrPP(text));
    }
    const size_t n = static_cast<size_t>(RawWidth(kind));
    uint8_t image[8] = {};
    // With an empty frame a date or time reads as 0 instead of failing.
    if (!bytes.empty())
      std::memcpy(image, Read(n), n);
    else
      m_Position += n;
    double d;
    std::memcpy(&d, image, 8);
    return CDDCommonVariant(d);
  }

  // ---- the buffer ----
  // The field of n bytes at the position (the buffer grows with zeros); the position moves on.
  uint8_t* Field(size_t n) {
    // The pointer holds only until the next growth of the buffer, which may move it.
    uint8_t* field = Ensure(m_Position, n);
    m_Position += n;
    return field;
  }
  uint8_t* Ensure(size_t at, size_t n) {
    if (at + n > CFrameCodec::kMaxFrameBytes) throw TooLong{};
    if (bytes.size() < at + n) bytes.resize(at + n, 0);
    return bytes.data() + at;
  }
  // The n bytes at the position, which must lie inside the frame; the position moves on.
  const uint8_t* Read(size_t n) {
    const uint8_t* field = ReadAt(m_Position, n);
    m_Position += n;
    return field;
  }
  uint8_t* ReadAt(size_t at, size_t n) {
    // Comparing n with the bytes left, after checking the position, avoids both a wrapped
    // subtraction and an overflowing sum. A read of no bytes at the very end also counts as too
    // short.
    if (at > bytes.size() || n > bytes.size() - at || (n == 0 && at >= bytes.size())) throw PastTheEnd{};
    return bytes.data() + at;
  }
  static void BigEndian(uint8_t* field, size_t n, uint64_t value) {
    for (size_t i = 0; i < n; ++i) field[i] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
  }
  static uint64_t FromBigEndian(const uint8_t* field, size_t n) {
    uint64_t value = 0;
    for (size_t i = 0; i < n; ++i) value = (value << 8) | field[i];
    return value;
  }

  // ---- errors ----
  bool ReportNoObject() {
    Report(kErrorNoObject, m_Party == FrameParty::Responder);
    return false;
  }
  void UnsupportedType(int32_t kind, CDDVariable* variable) {
    // An undefined type goes to the tracer for either party and aborts the communication; another
    // unsupported kind is an ordinary error.
    const CStrPP text =
        Report(kErrorUnsupportedType, kind != ddvTUndefined && m_Party == FrameParty::Responder, kind == ddvTUndefined);
    if (variable) {
      variable->putErrorText(text);
      variable->putErrorCode(1);
    }
  }
  CStrPP Report(int32_t id, bool toReporter, bool abort = false) {
    std::string text = LoadStdString(static_cast<uint32_t>(id)).str();
    const std::string name = ItemName();
    // The search goes on behind the inserted name, so a name that itself contains the placeholder
    // cannot make the loop endless.
    for (size_t at = text.find("%{s}"); at != std::string::npos; at = text.find("%{s}", at + name.size()))
      text.replace(at, 4, name);
    const CStrPP message(text);
    // A reporter or tracer that throws must not keep the communication result below from being
    // set.
    try {
      if (m_Hub) {
        if (toReporter) {
          if (IBRVErrorReporter* reporter = m_Hub->GetErrorReporter()) reporter->EvaluationError(message);
        } else if (IBRVTracer* tracer = m_Hub->GetTracer()) {
          tracer->EvaluationError(message);
        }
      }
    } catch (...) {
      kv::IgnoreFailure();
    }
    m_Transaction.putCommunicationResult(abort ? BI_ABORT : BI_ERROR);
    return message;
  }
  std::string ItemName() const {
    if (!m_Item) return std::string();
    if (const CDDReference* reference = m_Item->getcReference(); reference && reference->getcDefinition())
      return reference->getcDefinition()->getName().str();
    const CDDObject* object = m_Item->getcReferencedObject();
    return object && object->getcDefinition() ? object->getcDefinition()->getName().str() : std::string();
  }

  IEngineContext* m_Hub;
  CDDTransactionDef& m_Transaction;
  FrameParty m_Party;
  bool m_Build;
  CDDDataItem* m_Item = nullptr;
  // The next byte to write or read; while a bit field is open, that field's first byte.
  size_t m_Position = 0;
  bool m_FieldOpen = false;
  size_t m_FieldStart = 0;
  uint32_t m_FieldMask = 0;
};

// The request or reply items of the transaction definition's own transaction; null when the
// command has no transaction of that number.
CDDTransaction* OwnTransaction(CDDTransactionDef& transaction) {
  CDDTransactionSet* set = transaction.getTransactionSet();
  // Null when the set has no such entry; BuildFrame and ParseFrame turn that into an error result.
  return set ? set->getItem(transaction.getTransNumber()) : nullptr;
}

}  // namespace

int32_t CFrameCodec::FieldWidth(int32_t kind, int32_t size) {
  if (kind == ddvTFloat) return 4;
  if (kind == ddvTDouble) return 8;
  if (RawWidth(kind) > 0) return RawWidth(kind);
  // A text size of 0 or less is a valid width of zero, while an integer of that size falls through
  // to -1.
  if (IsTextKind(kind) || kind == ddvTPackedASCII) return size > 0 ? size : 0;
  if (IsIntegerKind(kind) && size > 0) return size;
  return -1;
}

std::string CFrameCodec::ToHex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

std::vector<uint8_t> CFrameCodec::FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  // Two digits a byte as a frame's text has them: one allocation instead of the vector's growth.
  bytes.reserve(std::min<size_t>(hex.size() / 2 + 1, kMaxFrameBytes + 1));
  // Stops one byte past the limit, enough for ParseFrame to see that the frame is too long without
  // converting the rest.
  for (size_t i = 0; i < hex.size() && bytes.size() <= kMaxFrameBytes;) {
    const int high = HexValue(hex[i]);
    if (high < 0) {
      ++i;
      continue;
    }
    // "1 A0" gives 01 A0 and "ABC" gives AB 0C: a digit without a partner is a byte of its own.
    const int low = i + 1 < hex.size() ? HexValue(hex[i + 1]) : -1;
    if (low < 0) {
      bytes.push_back(static_cast<uint8_t>(high));
      i += 1;
    } else {
      bytes.push_back(static_cast<uint8_t>(high * 16 + low));
      i += 2;
    }
  }
  return bytes;
}

bool CFrameCodec::BuildFrame(CDDTransactionDef& transaction, bool request, std::string& hex, FrameParty party) {
  try {
    CDDTransaction* own = OwnTransaction(transaction);
    if (!own) throw std::runtime_error("no transaction");
    FrameWalk walk(m_Hub, transaction, party, true);
    const bool ok = walk.Walk(request ? own->getRequest() : own->getReply());
    // Filled even when the walk failed, so the caller gets the bytes built up to the failing item;
    // only an exception clears the text.
    hex = ToHex(walk.bytes);
    return ok;
  } catch (...) {
    TraceCaughtFailure();
    transaction.putCommunicationResult(BI_ERROR);
    hex.clear();
    return false;
  }
}

bool CFrameCodec::ParseFrame(CDDTransactionDef& transaction, bool request, const std::string& hex, FrameParty party) {
  try {
    CDDTransaction* own = OwnTransaction(transaction);
    if (!own) throw std::runtime_error("no transaction");
    FrameWalk walk(m_Hub, transaction, party, false);
    walk.bytes = FromHex(hex);
    if (walk.bytes.size() > kMaxFrameBytes) throw TooLong{};
    return walk.Walk(request ? own->getRequest() : own->getReply());
  } catch (...) {
    TraceCaughtFailure();
    transaction.putCommunicationResult(BI_ERROR);
    return false;
  }
}
