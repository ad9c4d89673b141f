#pragma once
// Support shared by the tests of the model's object classes: the XML text and the binary form of
// a string, and catching and checking the model's errors.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"

// The XML an object writes.
inline std::string Xml(const CDDPersistent& object) {
  std::ostringstream out;
  object.ToXML(out);
  return out.str();
}

// A model string as text.
inline std::string Text(const CStrPP& s) { return s.str(); }

// The binary form of a string.
inline std::string Str(const char* text) {
  CDDOMemoryStream stream(64, 64);
  CStrPP(text).Serialize(stream);
  return std::string(stream.str(), stream.pcount());
}

// The model error the action throws; fails the test when it throws none.
template <class Action>
ECommonException CatchModelError(Action&& action) {
  try {
    action();
  } catch (const ECommonException& e) {
    return e;
  }
  ADD_FAILURE() << "no exception";
  return ECommonException();
}

inline void ExpectError(const ECommonException& e, uint32_t number, const char* source, const char* text) {
  EXPECT_EQ(e.getErrorNumber(), number);
  EXPECT_EQ(e.getErrorSource().str(), source);
  EXPECT_EQ(e.getErrorDescription().str(), text);
}

// The action throws the model error with this number, source and description (a null source or
// description is not checked).
template <class Action>
void ExpectModelError(Action&& action, uint32_t number, const char* source, const char* description) {
  ExpectError<ECommonException>(std::forward<Action>(action), number, source, description);
}
