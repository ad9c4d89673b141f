// The headers precompiled for the targets of the tree (cmake/KvPrecompiled.cmake): the standard
// library's common headers, and the Qt headers the sources include most, each part only for a target
// that links that Qt module. GoogleTest comes in through the group's list (tests and test support).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#if defined(QT_CORE_LIB)
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#endif

#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
#endif

// Qt's keywords "signals" and "slots" are macros; the tree declares no signals or slots (no moc) and
// uses both words as names, also in sources that include no Qt header.
#undef signals
#undef slots
