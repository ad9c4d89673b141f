#pragma once
// The container library's texts: the standard strings of the object model's string table reduced
// to the apartment's language (platform/com/ApartmentLanguage.h), and the language filter.
// Failures of the resource provider give the text unfiltered (or empty), never an exception.

#include <cstdint>
#include <string>

#include "platform/com/HResult.h"

struct IDDContext;

namespace kv::fdtcontainer {

// The context's language becomes the apartment's (a page the frame hosts without the container takes
// the session's language this way); unchanged without a context or when it names none.
void FollowContextLanguage(IDDContext* context);
std::string FilterLanguageText(const std::string& text);
std::string GetStdString(int32_t id);
std::string GetStdStringRaw(int32_t id);

// The container's own texts, each English first with its German and French (the languages the DTM
// declares), filtered to the session's language where they are shown.
namespace text {
inline constexpr const char* kRefresh = "Refresh|de|Aktualisieren|fr|Actualiser";
inline constexpr const char* kReconnect = "Reconnect|de|Neu verbinden|fr|Reconnecter";
inline constexpr const char* kError = "Error|de|Fehler|fr|Erreur";
inline constexpr const char* kIn = "in|de|in|fr|dans";
inline constexpr const char* kReportError =
    "Please report this Error!|de|Bitte melden Sie diesen Fehler!|fr|Veuillez signaler cette erreur !";
inline constexpr const char* kCheckSdkConfiguration =
    "Check SDK configuration file for this DTM!|de|Prüfen Sie die SDK-Konfigurationsdatei dieses DTM!|fr|Vérifiez "
    "le fichier de configuration SDK de ce DTM !";
inline constexpr const char* kNoSdkModule =
    "Module %{0} doesn't support SDK functionality|de|Das Modul %{0} unterstützt die SDK-Funktionen nicht|fr|Le "
    "module %{0} ne prend pas en charge les fonctions SDK";
inline constexpr const char* kFailedToOpen = "Failed to open: |de|Öffnen fehlgeschlagen: |fr|Impossible d'ouvrir : ";
inline constexpr const char* kErrorOnPrinting =
    "Error On Printing: |de|Fehler beim Drucken: |fr|Erreur d'impression : ";
}  // namespace text

// The text in the session's language with every "%{0}" replaced by argument.
std::string ContainerText(const char* text, const std::string& argument = {});
// The error box's text: "Error <hr> : <description>", "in <source>" and the closing line, each in
// the session's language (the description and source as the error record gives them).
std::string ErrorBoxText(HRESULT hr, const std::string& description, const std::string& source, const char* tail);

}  // namespace kv::fdtcontainer
