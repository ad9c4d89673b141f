/*
 * Builds the help call for a variable, opens it, and provides the label that works as its link.
 * BuildHelpCommand stores the application and argument in the variable; CHyperLinkWnd::Enable
 * takes such a pair and activates the link, and a left click passes it to OpenHelp once the dialog
 * service agrees. The link and visited flags determine the label's colour, so ApplyColour has to
 * follow each change to them.
 */
#include "displaycontrols/controlbase/HyperLink.h"

#include <QMouseEvent>
#include <QPalette>

#include <algorithm>
#include <cctype>

#include "displaycontrols/controlbase/CBaseDisplayCtrl.h"
#include "guixml/IGuiXmlModel.h"
#include "platform/gui/GuiServices.h"
#include "platform/sdk/SdkManager.h"
#include "platform/text/ReplaceAll.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::display {

using kv::dtm::ComCallError;
using kv::guixml::AnchorType;

namespace {

bool EqualsNoCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has. The
  // casts are needed since tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Red is in the lowest byte, so 0xFF0000 is blue. TextColour packs its result in the same order.
QColor FromColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

// Only the last suffix goes: "TEMP_12" becomes "TEMP" and "A_1_2" becomes "A_1". "_12", "TEMP_"
// and "TEMP_1x" come back unchanged.
std::string WithoutNumericSuffix(const std::string& id) {
  const std::size_t underscore = id.rfind('_');
  if (underscore == std::string::npos || underscore == 0 || underscore + 1 == id.size()) return id;
  const bool digits = std::all_of(id.begin() + static_cast<std::ptrdiff_t>(underscore) + 1, id.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  return digits ? id.substr(0, underscore) : id;
}

// Returns 0 when the help argument has been built and 1 when there is no help to offer; a failing
// model call throws ComCallError. The anchor mode and application are stored along the way, so
// they may have changed even when the result is 1.
int32_t BuildHelpCommand(CDisplayVariable& v, IUnknown* modelUnknown) {
  kv::ComPtr<kv::guixml::IGuiXmlModel> model;
  const HRESULT queried = QueryOptional(modelUnknown, model);
  if (FAILED(queried)) throw ComCallError(queried);
  if (!model) return 1;
  std::string path;
  AnchorType anchor = kv::guixml::kNO;
  HRESULT hr = model->GetHelpFilePath(kv::guixml::kHELPDTM, &path, &anchor);
  if (FAILED(hr)) throw ComCallError(hr);
  v.anchorMode = anchor;
  std::string application, parameterTemplate;
  hr = model->GetSDKInitHelp(&application, &parameterTemplate);
  if (FAILED(hr)) throw ComCallError(hr);
  v.helpApplication = application.empty() ? std::string("IEXPLORE.exe") : application;
  std::string anchorText;
  if (anchor == kv::guixml::kEQTOHELPTOPIC)
    anchorText = v.helpTopic;
  else if (anchor == kv::guixml::kEQTOID)
    anchorText = WithoutNumericSuffix(v.parameterId);
  const bool anchored = anchor == kv::guixml::kEQTOID || anchor == kv::guixml::kEQTOHELPTOPIC;
  // An anchor kind that is neither "none" nor one of the two handled here ends without touching
  // the stored argument.
  if (anchor != kv::guixml::kNO && !anchored) return 1;
  if (parameterTemplate.empty()) {
    if (anchor == kv::guixml::kNO) {
      v.helpArgument = path;
      return 0;
    }
    if (anchorText.empty()) {
      v.helpArgument.clear();
      return 1;
    }
    // With the path "help.htm", an anchor by identifier and the parameter "TEMP_3", the argument
    // is "help.htm#TEMP".
    v.helpArgument = path + "#" + anchorText;
    return 0;
  }
  std::string argument = parameterTemplate;
  argument = kv::ReplaceAll(argument, "[HELPFILEPATHNAME]", path);
  // Without an anchor, the topic and menu placeholders stay in the argument as they are.
  if (anchored) {
    argument = kv::ReplaceAll(argument, "[HELPTOPIC]", anchorText);
    argument = kv::ReplaceAll(argument, "[HELPMENUID]", v.menuId);
  }
  v.helpArgument = argument;
  return 0;
}

// For the default browser the argument is split at the first '#', so document and anchor are
// passed separately. Another program gets the whole argument as a single parameter.
bool OpenHelp(const std::string& application, const std::string& argument) {
  if (application.empty() || EqualsNoCase(application, "IEXPLORE.exe")) {
    const std::size_t hash = argument.find('#');
    if (hash == std::string::npos) return kv::gui::Launch().OpenDocument(argument, "");
    return kv::gui::Launch().OpenDocument(argument.substr(0, hash), argument.substr(hash + 1));
  }
  return kv::gui::Launch().StartProgram(application, {argument});
}

CHyperLinkWnd::CHyperLinkWnd(QWidget* parent) : QLabel(parent) {
  // Keeps the label from interpreting markup in the text it shows.
  setTextFormat(Qt::PlainText);
  ApplyColour();
}

CHyperLinkWnd::~CHyperLinkWnd() = default;

// An empty application or argument turns the link off. The visited flag is not reset, so a link
// enabled again keeps its visited colour.
void CHyperLinkWnd::Enable(const std::string& application, const std::string& argument, IUnknown* sdkManager) {
  if (application.empty() || argument.empty()) {
    link_ = false;
    setCursor(Qt::ArrowCursor);
    ApplyColour();
    return;
  }
  link_ = true;
  file_ = application;
  parameters_ = argument;
  // A failure here does not stop the link from being shown as active, but without the service
  // Click opens nothing.
  kv::IgnoreFailed(QueryOptional(sdkManager, dialogService_), "QueryOptional");
  setCursor(Qt::PointingHandCursor);
  ApplyColour();
}

uint32_t CHyperLinkWnd::TextColour() const {
  if (!link_) {
    const QColor c = palette().color(QPalette::WindowText);
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
  }
  return visited_ ? kVisitedColour : kLinkColour;
}

void CHyperLinkWnd::ApplyColour() {
  QPalette p = palette();
  if (link_)
    p.setColor(QPalette::WindowText, FromColorRef(TextColour()));
  else
    p.setColor(QPalette::WindowText, QPalette().color(QPalette::WindowText));
  setPalette(p);
}

void CHyperLinkWnd::Click() {
  if (!link_) return;
  if (!parameters_.empty() && dialogService_) {
    // Only an explicit yes from the manager's dialog service opens the help.
    bool enabled = false;
    if (SUCCEEDED(dialogService_->PrivateDialogEnabled(&enabled)) && enabled) OpenHelp(file_, parameters_);
  }
  // An active link counts as visited after a click even if the service did not allow the help to
  // open.
  visited_ = true;
  ApplyColour();
  update();
}

void CHyperLinkWnd::mousePressEvent(QMouseEvent* event) {
  // The link reacts to the press, not the release, and the base class still receives the event
  // afterwards.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
  QLabel::mousePressEvent(event);
}

}  // namespace kv::display
