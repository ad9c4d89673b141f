#pragma once
// The request and reply frames of a transaction: the bytes of one direction, as hex text (two
// upper-case hex digits per byte, separated by blanks: "01 A0 FF").
//
// A frame holds the data items of the request (or reply) list of the command's transaction with
// the transaction definition's number, in list order, each field right after the previous:
//   constant item              1 byte, the constant's low 8 bits (skipped when reading)
//   reference to a variable    its value by type (below); read values are stored in the variable
//                              (unless the item is INFO or the variable is to be written)
//   reference to an array      every element with the array's element type (always stored)
//   reference to a record      every member's variable (stored unless to be written)
//   other references           nothing
//   items with a mask          share one bit field (below)
// Values by type, multi-byte numbers most significant byte first:
//   Float 4 / Double 8 bytes IEEE; Int, Unsigned, Enumerator, BitEnumerator, Index: the type size
//   (at most the first 4 bytes used; a size of 0 or below is error 1011), Int sign-extended;
//   ASCII, Password, BitString, EUC, OCtet, Visible: the type size, one byte per character (code
//   points up to U+00FF as that byte, others "?"), blank-padded and cut; PackedASCII: the type
//   size, `size` characters packed 6 bits each at its start; Date 3, Time 6, DateAndTime 7,
//   Duration 6, TimeValue 8: the first bytes of the value's double, least significant first;
//   Undefined and ObjectRef: error 1011.
// Bit fields: consecutive masked items share a field of 1 to 4 bytes (mask bits 0-7 the field's
// first byte), as wide as the highest byte any of their masks touches; each item's value sits
// under its mask. The field ends when the masks together cover all its bits; an unmasked item
// before that is error 1010 and ends the frame.
//
// Errors (the string table's text with "%{s}" replaced by the item's name) go to the hub's error
// reporter or tracer, and set the transaction's communication result to i_BI_ERROR (i_BI_ABORT
// for an Undefined type): 1000 a referenced object that is missing or of no handled kind, 1010
// (tracer) an incomplete bit field, 1011 an unsupported type, 1012 (error reporter) a reply too
// short for its items. A frame never grows past 1 MiB (i_BI_ERROR) and nothing is read beyond it;
// values decoded before a failing item stay stored.

#include <cstdint>
#include <string>
#include <vector>

class CDDTransactionDef;
class IEngineContext;

// Which party handles the frame: 1000 and 1011 go to the error reporter for a party that answers
// requests (it reads requests and builds replies), to the tracer for one that sends them.
enum class FrameParty { Requester, Responder };

class CFrameCodec {
public:
  // hub: where errors are reported (none: not reported).
  explicit CFrameCodec(IEngineContext* hub) : m_Hub(hub) {}

  // The request (or reply) frame of the transaction as hex text; false on an error.
  bool BuildFrame(CDDTransactionDef& transaction, bool request, std::string& hex, FrameParty party);
  // Reads the frame into the transaction's request (or reply) items; false on an error.
  bool ParseFrame(CDDTransactionDef& transaction, bool request, const std::string& hex, FrameParty party);

  // The bytes one value of the kind (a type of that size) takes in a frame; -1 for a kind (or an
  // integer size) that a frame cannot carry.
  static int32_t FieldWidth(int32_t kind, int32_t size);

  // Hex text of bytes, and bytes of hex text: every character but 0-9 and A-F counts as a blank;
  // up to two digits at a time make a byte (a lone digit before a blank counts alone).
  static std::string ToHex(const std::vector<uint8_t>& bytes);
  static std::vector<uint8_t> FromHex(const std::string& hex);

  // The largest frame in bytes.
  static constexpr size_t kMaxFrameBytes = 1u << 20;

private:
  IEngineContext* m_Hub;
};
