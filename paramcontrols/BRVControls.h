#pragma once
// The interfaces of the parameter controls: how hosts drive them (IBRVEdit, IBRVMenuItem) and
// hear from them (one event sink per control, its members in the controls' event order), and
// the small interfaces of the row's private editors. Every control also answers IWidgetControl
// (its widget and host site) and, where it persists, IPersistPropertyBag.
//
// Properties are get_/put_ pairs. Colours are OLE colours, fonts font texts (FontToText),
// pictures kv::gui::Picture. Failures return the error's HRESULT and leave the error record
// (source, description) behind; run-time error n travels as 0x800A0000 | n.

#include <cstdint>
#include <string>

#include "paramcontrols/BRVTypes.h"
#include "platform/com/ComBase.h"
#include "platform/gui/Pictures.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QTextEdit;
class Variant;

#define BRV_PROPERTY(GetType, PutType, Name)      \
  virtual HRESULT get_##Name(GetType* value) = 0; \
  virtual HRESULT put_##Name(PutType value) = 0;
#define BRV_INDEXED_PROPERTY(IndexType, Name)                      \
  virtual HRESULT get_##Name(IndexType index, Variant* value) = 0; \
  virtual HRESULT put_##Name(IndexType index, const Variant& value) = 0;

// An entry of a control's context menu.
struct IBRVMenuEntry : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D01}");
  virtual HRESULT get_Index(int16_t* index) = 0;
  BRV_PROPERTY(std::string, const std::string&, Caption)
  BRV_PROPERTY(bool, bool, Enabled)
  BRV_PROPERTY(bool, bool, Checked)
  BRV_PROPERTY(bool, bool, Visible)
};

// The context-menu methods the action button and the row share.
struct IBRVContextMenu : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D02}");
  // A new entry (index = number of entries, the template included); none when it fails.
  virtual HRESULT AddMenuItem(const std::string& caption, IBRVMenuEntry** entry) = 0;
  virtual HRESULT GetMenuItem(int32_t index, IBRVMenuEntry** entry) = 0;
  virtual HRESULT RemoveMenuItem(int32_t index) = 0;  // index >= 1
  virtual HRESULT RemoveMenu() = 0;                   // every entry but the template
};

struct IBRVMenuItemEvents : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D03}");
  virtual HRESULT Click() = 0;
  virtual HRESULT MenuClick(int16_t index) = 0;
  virtual HRESULT KeyDown(int16_t keyCode, int16_t shift) = 0;
  virtual HRESULT KeyPress(int16_t keyAscii) = 0;
  virtual HRESULT KeyUp(int16_t keyCode, int16_t shift) = 0;
};

// The owner-drawn action button (KvParamControls.BRVMenuItem).
struct IBRVMenuItem : IBRVContextMenu {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D04}");
  BRV_PROPERTY(std::string, const std::string&, Caption)
  BRV_PROPERTY(uint32_t, uint32_t, BackColor)
  BRV_PROPERTY(std::string, const std::string&, Font)
  BRV_PROPERTY(uint32_t, uint32_t, ForeColor)
  BRV_PROPERTY(int32_t, int32_t, Alignment)
  BRV_PROPERTY(bool, bool, ShowFocusRect)
  BRV_PROPERTY(int32_t, int32_t, Margin)
  BRV_PROPERTY(int16_t, int16_t, BorderStyle)
  BRV_PROPERTY(bool, bool, Enabled)
  BRV_PROPERTY(int32_t, int32_t, ButtonMode)
  BRV_PROPERTY(kv::gui::Picture, const kv::gui::Picture&, Icon)
  BRV_PROPERTY(kv::gui::Picture, const kv::gui::Picture&, IconDisabled)
  BRV_PROPERTY(int32_t, int32_t, IconAlignment)
  BRV_PROPERTY(bool, bool, Redraw)
  BRV_PROPERTY(bool, bool, AutoShadeIcon)
  // The event sink (counted; null: none). Hosts reset it before they let the control go.
  virtual HRESULT SetEventSink(IBRVMenuItemEvents* sink) = 0;
};

struct IBRVEditEvents : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D05}");
  virtual HRESULT Change() = 0;
  virtual HRESULT ItemCheck(int16_t item) = 0;
  virtual HRESULT BackgroundClick() = 0;
  virtual HRESULT LabelClick() = 0;
  virtual HRESULT UnitClick() = 0;
  virtual HRESULT Icon1Click() = 0;
  virtual HRESULT Icon2Click() = 0;
  virtual HRESULT MenuClick(int16_t index) = 0;
  virtual HRESULT Click() = 0;
  virtual HRESULT StartEdit() = 0;
  virtual HRESULT EndEdit(bool changed) = 0;
  virtual HRESULT KeyDown(int16_t keyCode, int16_t shift) = 0;
  virtual HRESULT KeyPress(int16_t keyAscii) = 0;
  virtual HRESULT KeyUp(int16_t keyCode, int16_t shift) = 0;
  virtual HRESULT StatusChange() = 0;
};

// The parameter row (KvParamControls.BRVEdit).
struct IBRVEdit : IBRVContextMenu {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D06}");
  BRV_PROPERTY(int16_t, int16_t, ScaleMode)
  BRV_PROPERTY(int32_t, int32_t, ValueType)
  BRV_PROPERTY(uint32_t, uint32_t, BackColor)
  BRV_PROPERTY(uint32_t, uint32_t, ForeColor)
  BRV_PROPERTY(bool, bool, Enabled)
  BRV_PROPERTY(std::string, const std::string&, Font)
  BRV_PROPERTY(int32_t, int32_t, HorizontalSpacing)
  BRV_PROPERTY(int16_t, int16_t, Alignment)
  BRV_PROPERTY(Variant, const Variant&, Value)
  BRV_PROPERTY(std::string, const std::string&, ValueText)
  BRV_PROPERTY(bool, bool, ValueChanged)
  virtual HRESULT get_ValueError(int32_t* error) = 0;
  BRV_PROPERTY(bool, bool, Redraw)
  BRV_PROPERTY(int32_t, int32_t, LabelWidth)
  BRV_PROPERTY(bool, bool, LabelVisible)
  BRV_PROPERTY(int16_t, int16_t, LabelAlignment)
  BRV_PROPERTY(std::string, const std::string&, LabelToolTip)
  BRV_PROPERTY(std::string, const std::string&, LabelText)
  BRV_PROPERTY(int32_t, int32_t, Icon1Column)
  BRV_PROPERTY(std::string, const std::string&, Icon1ToolTip)
  BRV_PROPERTY(kv::gui::Picture, const kv::gui::Picture&, Icon1Picture)
  BRV_PROPERTY(bool, bool, Icon1Visible)
  BRV_PROPERTY(bool, bool, Icon1Hidden)
  BRV_PROPERTY(int32_t, int32_t, Icon1ButtonMode)
  BRV_PROPERTY(int32_t, int32_t, Icon2Column)
  BRV_PROPERTY(std::string, const std::string&, Icon2ToolTip)
  BRV_PROPERTY(kv::gui::Picture, const kv::gui::Picture&, Icon2Picture)
  BRV_PROPERTY(bool, bool, Icon2Visible)
  BRV_PROPERTY(bool, bool, Icon2Hidden)
  BRV_PROPERTY(int32_t, int32_t, Icon2ButtonMode)
  BRV_PROPERTY(int32_t, int32_t, ValueWidth)
  BRV_PROPERTY(bool, bool, ValueVisible)
  BRV_PROPERTY(std::string, const std::string&, ValueToolTip)
  BRV_PROPERTY(int16_t, int16_t, ValueAlignment)
  BRV_PROPERTY(bool, bool, Locked)
  BRV_PROPERTY(uint32_t, uint32_t, ValueForeColor)
  BRV_PROPERTY(bool, bool, ValueUpperCase)
  BRV_PROPERTY(int32_t, int32_t, ValueMaxLength)
  BRV_PROPERTY(std::string, const std::string&, ValueRule)
  BRV_PROPERTY(std::string, const std::string&, ValueCharSet)
  BRV_PROPERTY(int32_t, int32_t, UnitWidth)
  BRV_PROPERTY(bool, bool, UnitVisible)
  BRV_PROPERTY(std::string, const std::string&, UnitText)
  BRV_PROPERTY(std::string, const std::string&, UnitToolTip)
  BRV_PROPERTY(int16_t, int16_t, UnitAlignment)
  BRV_PROPERTY(std::string, const std::string&, ValueFormat)
  BRV_PROPERTY(bool, bool, Password)
  BRV_PROPERTY(int16_t, int16_t, ValueCount)
  BRV_INDEXED_PROPERTY(int16_t, ValueNames)
  BRV_INDEXED_PROPERTY(int16_t, ValueItems)
  BRV_PROPERTY(int32_t, int32_t, ArrayType)
  BRV_PROPERTY(int32_t, int32_t, ArraySize)
  BRV_INDEXED_PROPERTY(int32_t, ArrayValue)
  BRV_PROPERTY(int32_t, int32_t, CurrentArrayValueIndex)
  BRV_PROPERTY(Variant, const Variant&, CurrentArrayValue)
  virtual HRESULT SetSelection(int32_t start, int32_t length) = 0;
  virtual HRESULT GetMinHeight(int32_t* value) = 0;
  virtual HRESULT GetIcon1Width(int32_t* value) = 0;
  virtual HRESULT GetIcon2Width(int32_t* value) = 0;
  virtual HRESULT GetMinLabelWidth(int32_t* value) = 0;
  virtual HRESULT GetMinValueWidth(int32_t* value) = 0;
  virtual HRESULT GetMinUnitWidth(int32_t* value) = 0;
  virtual HRESULT GetMinWidth(int32_t* value) = 0;
  virtual HRESULT GetMinBruttoWidth(int32_t* value) = 0;
  virtual HRESULT SetEventSink(IBRVEditEvents* sink) = 0;
};

// The row's private editors: each holds the Qt control that carries the value.
struct IBRVCheck : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D07}");
  virtual HRESULT put_ScaleMode(int32_t mode) = 0;
  virtual HRESULT get_Check(QCheckBox** check) = 0;
  BRV_PROPERTY(std::string, const std::string&, ToolTipText)
};

struct IBRVDropList : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D08}");
  virtual HRESULT put_ScaleMode(int32_t mode) = 0;
  virtual HRESULT get_Combo(QComboBox** combo) = 0;
  // A locked list keeps its selection against the user.
  virtual HRESULT put_Locked(bool locked) = 0;
};

struct IBRVBitList : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D09}");
  virtual HRESULT get_List(QListWidget** list) = 0;
};

// The store of state icons (KvParamControls.BRVImageList), by brvImageId: 0 to 18 built in,
// further ids added by hosts. Ids outside 16 bits raise the overflow error (6); reading an id
// without a picture, or a negative id, raises 340; removing a built-in picture raises 362.
struct IBRVImageList : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D0B}");
  virtual HRESULT get_Image(int32_t imageId, kv::gui::Picture* picture) = 0;
  // A picture stores or replaces; none removes.
  virtual HRESULT put_Image(int32_t imageId, const kv::gui::Picture& picture) = 0;
  // The highest id plus 1 (19 while no picture was added).
  virtual HRESULT GetNextFreeImageIndex(int32_t* imageId) = 0;
};

struct IBRVToolTipEvents : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D0C}");
  virtual HRESULT AppLostFocus() = 0;
  virtual HRESULT TTClose() = 0;
};

// The tool tip with formatted text (KvParamControls.BRVToolTip). Text is composed piece by piece
// (format properties, then AddText) or given whole as rich text (TextRTF: Qt rich text). The
// Font and Paragraph properties read and set the format of the selection, or of the text
// inserted next when nothing is selected; a selection of mixed format reads Null. Lengths are
// twips (15 per pixel).
struct IBRVToolTip : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D0D}");
  BRV_PROPERTY(Variant, const Variant&, RelatedControl)
  BRV_PROPERTY(std::string, const std::string&, Text)
  BRV_PROPERTY(std::string, const std::string&, TextRTF)
  BRV_PROPERTY(Variant, const Variant&, FontName)
  BRV_PROPERTY(Variant, const Variant&, FontSize)
  BRV_PROPERTY(Variant, const Variant&, FontBold)
  BRV_PROPERTY(Variant, const Variant&, FontItalic)
  BRV_PROPERTY(Variant, const Variant&, FontUnderline)
  BRV_PROPERTY(Variant, const Variant&, FontStrikethru)
  BRV_PROPERTY(Variant, const Variant&, FontCharOffset)
  BRV_PROPERTY(Variant, const Variant&, FontColor)
  BRV_PROPERTY(Variant, const Variant&, ParagraphAlignment)
  BRV_PROPERTY(Variant, const Variant&, ParagraphIndent)
  BRV_PROPERTY(Variant, const Variant&, ParagraphHangingIndent)
  BRV_PROPERTY(Variant, const Variant&, ParagraphRightIndent)
  BRV_PROPERTY(Variant, const Variant&, ParagraphBullet)
  virtual HRESULT get_RichTextControl(QTextEdit** edit) = 0;
  // The whole file as UTF-8 text; "" when it cannot be read. Never fails.
  virtual HRESULT GetFileAsString(const std::string& fileName, std::string* text) = 0;
  virtual HRESULT RTFReplace(std::string* richText, const std::string& variable, const std::string& value) = 0;
  // Inserts plain text at a character position (Empty: behind the last character).
  virtual HRESULT AddText(const std::string& text, const Variant& insertPos) = 0;
  BRV_PROPERTY(bool, bool, Redraw)
  virtual HRESULT SetEventSink(IBRVToolTipEvents* sink) = 0;
};

// The inert array control (KvParamControls.BRVArray): both properties give no object.
struct IBRVArray : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D0A}");
  virtual HRESULT get_FlexGrid(IUnknown** grid) = 0;
  virtual HRESULT get_TextBox(IUnknown** textBox) = 0;
};

#undef BRV_PROPERTY
#undef BRV_INDEXED_PROPERTY
