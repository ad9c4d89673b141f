/*
 * Builds a fixed-size Qt page from a table of places and fills it with what the DTM reports about
 * itself: names, versions, paths and pictures. The constructor makes the widgets and gives each
 * its table name, and the later steps find them again by that name and widget class. Init must
 * come first, because it stores the DTM that Fill reads; without one, Fill does nothing. A
 * language change or a refresh runs Fill again. PrepareToRelease may refuse while a modal function
 * is open, otherwise it tells the DTM and its container that the page closes.
 */
#include "fdtcontainer/AboutPage.h"

#include <algorithm>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/context/ResourceProvider.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtcontainer/ContainerRules.h"
#include "fdtcontainer/ContainerServer.h"
#include "fdtcontainer/ContainerTexts.h"
#include "fdtcontainer/DTMInformation.h"
#include "fdtcontainer/Support.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ComCreate.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace kv::fdtcontainer {
namespace {

// Both ActiveX callbacks of the DTM get this number, while the modal check in PrepareToRelease
// uses the id parsed from the function call.
constexpr int32_t kAboutFunction = 10000;
// A twip is 1/1440 inch, so 15 of them make one pixel at 96 dots per inch.
constexpr int32_t kTwips = 15;

// Integer division cuts off a remainder, so places should be multiples of 15: lblDevice at 720,
// 870 with size 1575 by 255 becomes 48, 58 with size 105 by 17.
QRect Twips(int32_t left, int32_t top, int32_t width, int32_t height) {
  return QRect(left / kTwips, top / kTwips, width / kTwips, height / kTwips);
}

// The kind decides the widget class and so which findChild type finds the element: the three label
// kinds and Picture become QLabel, Box a QLineEdit, Line and Frame a QFrame.
enum class Kind { Label, RightLabel, CentredLabel, Box, Picture, Line, Frame };
struct Element {
  // Becomes the widget's object name. Fill, Text and the picture table look it up, so a rename
  // here has to be made there too.
  const char* name;
  Kind kind;
  int32_t left, top, width, height;
  int32_t stringId;    // label text from the string table; 0: none
  // For example 98 gives 9.8 points.
  int32_t fontTenths;  // bold font size in tenths of a point; 0: the default font
};
// The page's design (places in twips).
constexpr Element kElements[] = {
    {"Shape1", Kind::Frame, 120, 120, 6495, 495, 0, 0},
    {"lblFDTDTM", Kind::Label, 240, 240, 1575, 255, 0, 98},
    {"picDevice", Kind::Picture, 120, 720, 480, 480, 0, 0},
    {"lblDevice", Kind::RightLabel, 720, 870, 1575, 255, 21504, 0},
    {"txtDevice", Kind::Box, 2400, 840, 4215, 285, 0, 0},
    {"lblDescripition", Kind::Label, 2400, 1230, 3855, 255, 0, 0},
    {"picManufacturer", Kind::Picture, 120, 1440, 480, 480, 0, 0},
    {"lblManufacturer", Kind::RightLabel, 720, 1590, 1575, 255, 21505, 0},
    {"txtManufacturer", Kind::Box, 2400, 1560, 4215, 285, 0, 0},
    {"lblVersion", Kind::RightLabel, 720, 1950, 1575, 255, 21506, 0},
    {"txtVersion", Kind::Box, 2400, 1920, 4215, 285, 0, 0},
    {"lblDDVersion", Kind::RightLabel, 120, 2310, 2175, 255, 21507, 0},
    {"txtDDVersion", Kind::Box, 2400, 2280, 4215, 285, 0, 0},
    {"Line2", Kind::Line, 120, 2760, 6480, 15, 0, 0},
    {"lblInstallPathHead", Kind::Label, 120, 2880, 2655, 255, 21508, 83},
    {"lblStandardCode", Kind::RightLabel, 120, 3270, 2175, 255, 21509, 0},
    {"txtStandardCode", Kind::Box, 2400, 3240, 4215, 285, 0, 0},
    {"lblDevCode", Kind::RightLabel, 120, 3630, 2175, 255, 21510, 0},
    {"txtDevCode", Kind::Box, 2400, 3600, 4215, 285, 0, 0},
    {"Line1", Kind::Line, 120, 4080, 6480, 15, 0, 0},
    {"Picture1", Kind::Picture, 120, 4200, 960, 960, 0, 0},
    {"Picture2", Kind::Picture, 5640, 4200, 960, 960, 0, 0},
    {"lblGenerated", Kind::CentredLabel, 1200, 4230, 4455, 255, 21511, 0},
    {"Label1", Kind::CentredLabel, 1200, 4560, 4335, 255, 0, 120},
};

// The default pictures, drawn in code: a transmitter and a factory, also in the two logo
// boxes. The package's own pictures replace them when its data folder holds them.
QPixmap DefaultPicture(const std::string& name, const QSize& size) {
  QPixmap p(size);
  // A new pixmap has undefined contents, so it must be cleared before anything is drawn on it.
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // Each shape is a fraction of the size, so one drawing serves both box sizes: at 32 by 32 the
  // device's ellipse starts at 5, 4 and measures 21 by 16.
  const int w = size.width(), h = size.height();
  if (name == "picDevice" || name == "Picture1") {
    g.setBrush(QColor(70, 110, 170));
    g.drawEllipse(w / 6, h / 8, 2 * w / 3, h / 2);
    g.setBrush(QColor(150, 150, 150));
    g.drawRect(w / 2 - w / 10, h / 2 + h / 8, w / 5, h / 3);
  } else {
    g.setBrush(QColor(160, 90, 60));
    g.drawRect(w / 8, h / 3, 3 * w / 4, h / 2);
    g.drawRect(w / 5, h / 8, w / 8, h / 4);
  }
  return p;
}

// The pictures of the package's data folder (the package's path without its extension): the
// device and manufacturer icons the page has always looked for, and the package's device and
// vendor logos (those its user-interface description shows in the header) in the logo boxes.
struct PackagePicture {
  const char* file;
  // The element whose label shows the file; it must name a Picture element, since Fill uses the
  // label it finds without a check.
  const char* picture;
};
constexpr PackagePicture kPackagePictures[] = {{"DeviceBig.Ico", "picDevice"},
                                               {"ManufacturerBig.Ico", "picManufacturer"},
                                               {"device_logo.png", "Picture1"},
                                               {"vendor_logo.png", "Picture2"}};

// A text box shows its whole text, or, when that is wider than the box, the text cut in the
// middle ("/work/…/libKvDevicePackage") with the whole text as its tool tip; it shows from its
// first character on.
constexpr char kFullText[] = "fullText";
void ShowBoxText(QLineEdit& box, const std::string& text) {
  const QString full = QString::fromStdString(text);
  // The box itself may hold only the shortened text, so the whole one is kept as a property, from
  // which Text reads it back.
  box.setProperty(kFullText, full);
  // The cut is measured with the box's present font and width, so both must be set before this is
  // called.
  const QString shown = box.fontMetrics().elidedText(full, Qt::ElideMiddle, AboutPage::BoxTextRoom(box));
  box.setText(shown);
  box.setToolTip(shown == full ? QString() : full);
  box.setCursorPosition(0);
}

// The element's font: the page's, or a bold one of the design's size.
QFont DesignedFont(const Element& e, const QWidget& page) {
  QFont font = page.font();
  if (e.fontTenths) {
    font.setBold(true);
    font.setPointSizeF(e.fontTenths / 10.0);
  }
  return font;
}

// A label whose text is wider than its place (the design's widths were made for a narrower
// font) takes a smaller font, down to 6 points, instead of losing its first letters.
void FitLabelText(QLabel& label, const QString& text) {
  QFont font = label.font();
  // Captures the font by reference, so each call measures the size the loops have just set.
  const auto fits = [&] { return QFontMetrics(font).horizontalAdvance(text) <= label.width(); };
  // Qt returns -1 as the point size of a font that was set in pixels.
  if (font.pointSizeF() > 0) {
    for (qreal size = font.pointSizeF(); !fits() && size > 6.0;) {
      // Steps of half a point that end exactly at the limit: 8.3, 7.8, 7.3, 6.8, 6.3, then 6.0. A
      // text still too wide at 6.0 is shown at that size.
      size = std::max(6.0, size - 0.5);
      font.setPointSizeF(size);
    }
  } else {  // a font given in pixels
    for (int size = font.pixelSize(); !fits() && size > 8;) font.setPixelSize(--size);
  }
  label.setFont(font);
  label.setText(text);
}

}  // namespace

AboutPage::AboutPage() {
  // Made without a parent, so the destructor has to dispose of it. The widgets below take it as
  // their parent and go with it.
  root_ = new QWidget;
  root_->setObjectName("ctrlAbout");
  root_->setFixedSize(kWidthTwips / kTwips, kHeightTwips / kTwips);
  for (const Element& e : kElements) {
    QWidget* w = nullptr;
    switch (e.kind) {
      case Kind::Label:
      case Kind::RightLabel:
      case Kind::CentredLabel: {
        auto* label = new QLabel(root_);
        label->setAlignment((e.kind == Kind::RightLabel     ? Qt::AlignRight
                             : e.kind == Kind::CentredLabel ? Qt::AlignHCenter
                                                            : Qt::AlignLeft) |
                            Qt::AlignVCenter);
        w = label;
        break;
      }
      case Kind::Box: {
        auto* box = new QLineEdit(root_);
        box->setReadOnly(true);
        box->setFrame(true);
        box->setBackgroundRole(QPalette::Button);
        w = box;
        break;
      }
      case Kind::Picture: {
        // A capital P at the start of the name marks a logo box, Picture1 or Picture2; picDevice
        // and picManufacturer start with a small letter and keep their mouse events.
        auto* picture = new QLabel(root_);
        // Only the size matters here: 480 twips give a picture of 32 pixels, 960 one of 64.
        picture->setPixmap(DefaultPicture(e.name, Twips(0, 0, e.width, e.height).size()));
        picture->setAlignment(Qt::AlignCenter);
        // The logo boxes are disabled: they take no input, and show their pictures unchanged.
        if (e.name[0] == 'P') picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        w = picture;
        break;
      }
      case Kind::Line:
      case Kind::Frame: {
        auto* frame = new QFrame(root_);
        if (e.kind == Kind::Line) {
          frame->setFrameShape(QFrame::HLine);
        } else {
          frame->setFrameShape(QFrame::Box);
          // Without this a child widget does not paint its own background, and the white set below
          // would not show.
          frame->setAutoFillBackground(true);
          QPalette palette = frame->palette();
          palette.setColor(QPalette::Window, Qt::white);
          frame->setPalette(palette);
        }
        w = frame;
        break;
      }
    }
    w->setObjectName(e.name);
    // Geometry and font are set before any text is filled in, because the shortening of box texts
    // and the shrinking of labels measure against them.
    w->setGeometry(Twips(e.left, e.top, e.width, e.height));
    w->setFont(DesignedFont(e, *root_));
  }
  // These three have no string id, so the string loop in Fill passes over them; only the
  // description is replaced there, by the DTM's own.
  root_->findChild<QLabel*>("lblFDTDTM")->setText("FDT 1.2 DTM");
  root_->findChild<QLabel*>("lblDescripition")->setText("(Description)");
  root_->findChild<QLabel*>("Label1")->setText("Kelvarion");
  // Both frames lie under the texts.
  root_->findChild<QFrame*>("Shape1")->lower();
  // The object-model library's string table ("KvDdModel.ResourceProvider"), made by the linked library.
  kv::IgnoreFailed(CreateResourceProvider(nullptr, IResourceProvider::kIid, resources_.ReleaseAndGetVoidAddressOf()),
                   "CreateResourceProvider");
}

AboutPage::~AboutPage() {
  resources_ = nullptr;
  dtm_ = nullptr;
  kv::gui::DisposeWidget(root_);
  root_ = nullptr;
}

int AboutPage::BoxTextRoom(const QLineEdit& box) {
  // initFrom takes over the box's rectangle and state but not its frame width, which is added here
  // and is 0 for a box without a frame.
  QStyleOptionFrame option;
  option.initFrom(&box);
  option.lineWidth = box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box) : 0;
  const QRect contents = box.style()->subElementRect(QStyle::SE_LineEditContents, &option, &box);
  const QMargins margins = box.textMargins();
  constexpr int kLineEditMargins = 2 * 2 + 1;  // the line edit's own margin on each side, and its cursor
  // For example a contents rectangle 277 pixels wide without text margins leaves 277 - 5 = 272 for
  // the text. A very narrow box gives 0, not a negative width.
  return std::max(0, contents.width() - margins.left() - margins.right() - kLineEditMargins);
}

// The pointer is lent: the page's destructor still disposes of the widget.
HRESULT AboutPage::GetWidget(QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = root_;
  return S_OK;
}

// Returns the whole text of a box even when it is shown shortened, and an empty string for a name
// that is neither a box nor a label.
std::string AboutPage::Text(const std::string& name) const {
  const QString n = QString::fromStdString(name);
  if (auto* box = root_->findChild<QLineEdit*>(n)) {
    const QVariant full = box->property(kFullText);
    return (full.isValid() ? full.toString() : box->text()).toStdString();
  }
  if (auto* label = root_->findChild<QLabel*>(n)) return label->text().toStdString();
  return {};
}

// Asks the DTM anew on each call. The result is null when the DTM offers no context or the call
// fails, so callers must allow for that.
kv::ComPtr<IDDContext> AboutPage::Context() const {
  kv::ComPtr<IDDContext> context;
  if (auto provider = kv::QueryAs<IContextProvider>(dtm_.Get()))
    if (FAILED(provider->get_ContextObject(context.ReleaseAndGetAddressOf()))) context = nullptr;
  return context;
}

// A missing DTM, an unreadable function id or a refusal by the DTM is reported through a false
// result with S_OK; only a null result pointer gives an error code.
HRESULT AboutPage::Init(const std::string& invokeId, const std::string& functionCall, IUnknown* dtm,
                        VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (!dtm) return S_OK;
  const std::optional<int32_t> id = ParseFunctionId(functionCall);
  if (!id) return S_OK;
  functionId_ = *id;
  invokeId_ = invokeId;
  dtm_ = dtm;
  // The language has to be known before Fill, which filters the label texts by it.
  if (kv::ComPtr<IDDContext> context = Context()) {
    kv::IgnoreFailed(context->get_LanguageIdentifier(&language_), "get_LanguageIdentifier");
    FollowContextLanguage(context.Get());  // the device description's language
  }
  // The DTM may refuse the page here, before it is notified or anything is filled in. A DTM
  // without this interface is not asked.
  if (auto callback = kv::QueryAs<IActiveXCallBack>(dtm)) {
    int32_t function = kAboutFunction;
    VARIANT_BOOL allowed = VARIANT_FALSE;
    if (FAILED(callback->ActiveXControlInit(&function, &allowed)) || allowed == VARIANT_FALSE) return S_OK;
  }
  if (auto callback = kv::QueryAs<IGUIContCallBack>(dtm))
    kv::IgnoreFailed(callback->OnActiveXControlInit(invokeId_), "OnActiveXControlInit");
  Fill();
  *result = VARIANT_TRUE;
  return S_OK;
}

HRESULT AboutPage::PrepareToRelease(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  // While a modal function blocks the release, nothing has been notified or dropped yet, so the
  // caller can ask again later.
  if (kv::QueryAs<IContextProvider>(dtm_.Get()) && ModalFunctionBlocksRelease(Context().Get(), functionId_)) {
    *result = VARIANT_FALSE;
    return S_OK;
  }
  if (auto provider = kv::QueryAs<IFdtModelProvider>(dtm_.Get())) {
    if (auto callback = kv::QueryAs<IActiveXCallBack>(dtm_.Get())) {
      int32_t function = kAboutFunction;
      VARIANT_BOOL released = VARIANT_FALSE;
      kv::IgnoreFailed(callback->ActiveXControlRelease(&function, &released), "ActiveXControlRelease");
    }
    if (auto callback = kv::QueryAs<IGUIContCallBack>(dtm_.Get()))
      kv::IgnoreFailed(callback->OnActiveXControlTerminate(invokeId_), "OnActiveXControlTerminate");
    // The container is reached through the DTM, so it has to be fetched before the reference is
    // dropped.
    kv::ComPtr<IFdtContainer> container;
    if (SUCCEEDED(provider->get_ParentContainer(container.ReleaseAndGetAddressOf())))
      if (auto events = kv::QueryAs<IDtmEvents>(container.Get()))
        kv::IgnoreFailed(events->OnApplicationClosed(invokeId_), "OnApplicationClosed");
    // From here on Fill returns at once, so a later refresh or language change leaves the page as
    // it is.
    dtm_ = nullptr;
  }
  *result = VARIANT_TRUE;
  return S_OK;
}

// Before Init the language is only stored, and Init may replace it with the one of the DTM's
// context.
HRESULT AboutPage::put_LanguageIdentifier(const std::string& language) {
  if (language == language_) return S_OK;
  language_ = language;
  Fill();
  return S_OK;
}

HRESULT AboutPage::RefreshView(bool* result) {
  if (result) *result = false;
  Fill();
  return S_OK;
}

void AboutPage::Fill() {
  if (!dtm_) return;
  // Counts only the fills that had a DTM to read.
  ++fills_;
  DTMInformation information;
  information.Init(Context().Get());
  kv::Discard(information.ReadDTMInformation());
  std::string server;
  if (information.info) kv::IgnoreFailed(information.info->get_ServerName(&server), "get_ServerName");
  // Both records start afresh, so they tell only of files loaded in this fill.
  deviceIconLoaded_ = false;
  pictureFiles_.clear();
  // The folder is the server's path less its extension, so an empty path or one without a dot
  // skips the package's pictures.
  if (server.find('.') != std::string::npos) {
    const std::string folder = WithoutExtension(server);
    for (const PackagePicture& p : kPackagePictures) {
      const std::string path = folder + "/" + p.file;
      QPixmap picture;
      // A file that is missing or that Qt cannot read is passed over, and the box keeps the
      // picture it has.
      if (!kv::fdtbusiness::FileUtil::FileExists(path) || !picture.load(QString::fromStdString(path))) continue;
      // For example a picture of 128 by 64 in a box of 32 by 32 is shown as 32 by 16.
      auto* label = root_->findChild<QLabel*>(p.picture);
      // Made smaller to fit its box, never larger.
      if (picture.width() > label->width() || picture.height() > label->height())
        picture = picture.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
      label->setPixmap(picture);
      pictureFiles_[p.picture] = path;
    }
    deviceIconLoaded_ = pictureFiles_.count("picDevice") != 0;
  }
  auto set = [&](const char* name, const std::string& text) { ShowBoxText(*root_->findChild<QLineEdit*>(name), text); };
  set("txtDevice", information.DeviceName);
  root_->findChild<QLabel*>("lblDescripition")
      ->setText(QString::fromStdString(FilterLanguageText(information.DeviceDescription)));
  set("txtManufacturer", information.ManufacturerName);
  set("txtVersion", information.FullVersion);
  set("txtDDVersion", information.DDVersion);
  set("txtStandardCode", information.StandardCodePath);
  set("txtDevCode", information.DevCodePath);
  for (const Element& e : kElements) {
    // Without the string table these labels keep the text they have.
    if (!e.stringId || !resources_) continue;
    std::string raw, text;
    // The raw entry holds several languages; the filter picks the part for the page's language.
    kv::IgnoreFailed(resources_->LoadStdString(static_cast<enumStringConstants>(e.stringId), &raw), "LoadStdString");
    kv::IgnoreFailed(resources_->FilterLanguageText(raw, language_, &text), "FilterLanguageText");
    // 21511 is the centred lblGenerated, which stands alone; the other texts head a box or a
    // section and get a colon.
    if (e.stringId != 21511) text += ":";
    QLabel* label = root_->findChild<QLabel*>(e.name);
    label->setFont(DesignedFont(e, *root_));  // a text filled before may have shrunk it
    FitLabelText(*label, QString::fromStdString(text));
  }
}

HRESULT CreateAboutPage(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<AboutPage>(outer, iid, ppv);
}

}  // namespace kv::fdtcontainer
