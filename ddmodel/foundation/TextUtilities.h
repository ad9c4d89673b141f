#pragma once
// Texts of the object model: the library's string table, multilingual texts
// ("English|de|German|fr|French") reduced to one language, and message texts with
// placeholders filled in from values.

#include <cstdint>

class CStrPP;
class CDDCommonVariant;
class CVBCollection;

// The whole entry id of the library's string table (all languages), every lone line feed
// or carriage return turned into a carriage return plus line feed; empty when the table has
// no entry for id.
CStrPP LoadStdString(uint32_t id);

// The text of an object error code: LoadStdString(code + 1200).
CStrPP LoadObjectErrorCode(int32_t code);

// The part of a multilingual text for a language (its first two characters are compared
// with the codes). Two-digit numeric codes stand for languages (01 en, 33 fr, 34 es, 39 it,
// 49 de). A language the text lacks gives the explicit "en" part, else the default part (the
// text before the first bar); a text without bars comes back whole. Line breaks are
// normalised as by LoadStdString. Never throws.
CStrPP FilterLanguageText(const CStrPP& text, const CStrPP& language);

// One value formatted with a printf-style format, through the checked formatter: the
// conversion must fit the value's type, otherwise the value's plain text comes back.
CStrPP DDFormatString(const CStrPP& format, const CDDCommonVariant& value);

// The format with its placeholders filled from the values in the collection's iteration
// order. A placeholder is '%', an optional printf-style conversion without its '%', then
// '{', an index and '}': "%{0}", "%5.2f{1}". An index that is a number selects that
// position counted from 0 (0 or less: the first); a name ending in a number selects that
// position counted from 1 ("%{s1}" the first, "%{s2}" the second); any other name the first.
// A position with no value gives "%{BAD_VALUE<index>}".
CStrPP DDPrintF(const CStrPP& format, const CVBCollection& values);
// The same with a collection holding just value.
CStrPP DDPrintF(const CStrPP& format, const CDDCommonVariant& value);
