/*
 * Holds the built-in message texts of the library as a constant table of number and text, and
 * offers two ways to read it: the whole table as a span, or one text looked up by number. Both go
 * straight to the same array, which is constant data, so no set-up call is needed and nothing is
 * allocated or changed at run time. One text can carry several languages in a single string, a
 * leading text followed by pairs of language code and translation, with '|' between the parts.
 * Neither function splits that string or fills in placeholders; both hand it on exactly as stored.
 */
#include "ddmodel/foundation/StringTable.h"

namespace {

// Sorted by id. English texts exactly as the library shows them, misspellings included. Every entry a
// person reads carries German and French; which translations are the library's own and which are our
// wording, and what reads English on purpose: docs/texts.md.
constexpr StdStringEntry kStdStrings[] = {
    {100, "KvDdModel"},
    {101, "TraceConnector-Class"},
    {103, "AsyncCallBack-Class"},
    {104, "ComGUI-Class"},
    {105, "CommSimConnector-Class"},
    {900, "Process Aborted|de|Vorgang abgebrochen|fr|Processus abandonné|it|Processo terminato|es|Proceso anulado"},
    {1001, "DD Syntax Error: Wrong context!"},
    {1002, "DD Syntax Error: Variable \"%{s}\" has the wrong type!"},
    {1003, "DD Syntax Error: Variable \"%{s}\" is not of class device!"},
    {1004, "DD Syntax Error: Comm status \"%{s}\" not found!"},
    {1005, "DD Syntax Error: Device status \"%{s}\" not found!"},
    {1006, "DD Syntax Error: Command \"%{s}\" not found!"},
    {1007, "DD Syntax Error: Response code \"%{s1}\" for command \"%{s2}\" not found!"},
    {1008, "DD Syntax Error: Status \"%{s2}\" in status variable \"%{s1}\" not found!"},
    {1009, "DD Syntax Error: Response code \"%{s2}\" in status variable \"%{s1}\" not found!"},
    {1010, "DD Syntax Error: Masked command request byte not completed!"},
    {1011, "DD Syntax Error: Variable \"%{s}\" has an unsupported type!"},
    {1012, "DD Syntax Error: Variable \"%{s}\" not enough bytes received!"},
    {1013, "DD Syntax Error: Method \"%{s}\" not in list!"},
    {1051, "Cannot establish a connection|de|Die Verbindung konnte nicht aufgebaut werden"},
    {1100,
     "Communication error|de|Kommunikationsfehler|fr|Erreur de communication|it|Errore di comunicazione|es|Error de "
     "comunicaciones"},
    {1101, "Buffer overflow|fr|Débordement de tampon|de|Pufferüberlauf"},
    {1103, "Longitudinal parity error|fr|Erreur de parité longitudinale|de|Längsparitätsfehler"},
    {1104, "Framing error|fr|Erreur de trame|de|Rahmenfehler"},
    {1105, "Overrun error|fr|Erreur de dépassement|de|Überlauffehler"},
    {1106, "Vertical parity error|fr|Erreur de parité verticale|de|Querparitätsfehler"},
    {1107, "Message Time-out|fr|Délai du message dépassé|de|Zeitüberschreitung der Nachricht"},
    {1108,
     "Failed to load persistent data|de|Die gespeicherten Daten konnten nicht geladen werden|fr|Impossible de charger "
     "les données persistantes"},
    {1154, "Hardware Device Status|fr|Etats matériels|de|Geräte Status|kt|ha-dowhea debaisu sute-tasu"},
    {1155,
     "Process applied to the primary variable is outside the operating limits of the field device|fr|Le procédé "
     "appliqué à la variable primaire est hors des limites de fonctionnement de l'appareil de terrain|de|Der "
     "Prozesswert der Primärvariablen liegt außerhalb der Betriebsgrenzen des Feldgeräts"},
    {1156,
     "Process applied to the non-primary variable is outside the operating limits of the field device|fr|Le procédé "
     "appliqué à une variable non primaire est hors des limites de fonctionnement de l'appareil de terrain|de|Der "
     "Prozesswert einer Nicht-Primärvariablen liegt außerhalb der Betriebsgrenzen des Feldgeräts"},
    {1157,
     "Analog output 1 and its digital representation are outside the operating range limits, and not responding to "
     "input|fr|La sortie analogique 1 et sa représentation numérique sont hors des limites de la plage de "
     "fonctionnement et ne suivent plus l'entrée|de|Analogausgang 1 und sein digitaler Wert liegen außerhalb der "
     "Bereichsgrenzen und folgen dem Eingang nicht"},
    {1158,
     "Analog output 1 and its digital representation are in fixed mode, and not responsive to input changes|fr|La "
     "sortie analogique 1 et sa représentation numérique sont en mode fixe et ne suivent pas les variations de "
     "l'entrée|de|Analogausgang 1 und sein digitaler Wert sind im Festwertmodus und folgen Änderungen des Eingangs "
     "nicht"},
    {1159,
     "Field device has more status available|fr|D'autres informations d'état de l'appareil de terrain sont "
     "disponibles|de|Weitere Statusinformationen des Feldgeräts verfügbar"},
    {1160,
     "A reset or self test of the field device has occurred, or power has been removed and reapplied|fr|L'appareil de "
     "terrain a été réinitialisé, a effectué un autotest ou a été mis hors tension puis sous tension|de|Das Feldgerät "
     "wurde zurückgesetzt, hat einen Selbsttest ausgeführt oder war von der Versorgungsspannung getrennt"},
    {1161,
     "A modification has been made to the configuration of the field device|fr|La configuration de l'appareil de "
     "terrain a été modifiée|de|Die Konfiguration des Feldgeräts wurde geändert"},
    {1162,
     "Field device has malfunctioned due to a hardware error or failure|fr|Dysfonctionnement de l'appareil de terrain "
     "dû à une erreur ou une panne matérielle|de|Fehlfunktion des Feldgeräts durch einen Hardwarefehler oder -ausfall"},
    {1198, "cyclic evaluation of command"},
    {1199, "cyclic evaluation of variable"},
    {1200, "Object Error"},
    {1201, "impossible to read variable from device"},
    {1202, "impossibe to communicate with device"},
    {1203, "variable is not valid"},
    {1204, "impossible to write variable to device"},
    {1205, "variable cannot be written"},
    {1206, "variable is not valid"},
    {1207, "unknown menu item"},
    {1208, "display item must be variable"},
    {1209, "edit item must be variable or write-as-one relation"},
    {1210, "only edit items can be edited in Edit Displays"},
    {1211, "highlighted variables must be all checked"},
    {1212, "method is not valid"},
    {1213, "variable cannot be currently edited"},
    {1300, "value changed by user|de|Der Wert wurde geändert|fr|valeur modifiée par l'utilisateur"},
    {1301, "has to be edited|de|Eingabe erforderlich|fr|saisie requise"},
    {1302, "dynamic value|de|Der Wert ist dynamisch|fr|valeur dynamique"},
    {1303, "value is read only|de|Der Wert ist gesperrt|fr|valeur en lecture seule"},
    {1304,
     "click the icon or press <F1>|de|Klicken Sie das Icon oder drücken Sie F1, um mehr Hilfe zu erhalten.|fr|cliquez "
     "sur l'icône ou appuyez sur <F1>"},
    {1305, "initial value|de|Initialisierungswert|fr|valeur initiale"},
    {1350, "specific error|de|Unbekannter Fehler|fr|erreur spécifique"},
    {1351, "data type error|de|Datentypfehler|fr|erreur de type de données"},
    {1352, "syntax error|de|Syntaxfehler|fr|erreur de syntaxe"},
    {1353, "range check failed|de|Bereichsverletzung|fr|valeur hors plage"},
    {1354, "to many chanracters|de|Zeichenkette zu lang|fr|trop de caractères"},
    {1355,
     "string contains a non legal character|de|Ungültige Zeichen in der Zeichenkette|fr|la chaîne contient un "
     "caractère non autorisé"},
    {1356, "Action|de|Aktion|fr|Action"},
    {1357, "Parameter|de|Parameter|fr|Paramètre"},
    {1358, "Value|de|Wert|fr|Valeur"},
    {1359, "Status|de|Status|fr|État"},
    {1360, "normal"},
    {1361, "Description|de|Beschreibung|fr|Description"},
    {1362, "OK"},
    {1363, "Cancel Method|de|Abbruch Methode|fr|Annuler la méthode"},
    {1364, "Error|de|Fehler|fr|Erreur"},
    {1365, "Help|de|Hilfe|fr|Aide"},
    {1400, "Command Error|de|Befehlsfehler|fr|Erreur de commande"},
    {1401, "Response Code|de|Antwort-Code|fr|Code de réponse"},
    {1402, "unknown error!|de|Unbekannter Fehler!|fr|Erreur inconnue !"},
    {1500, "Communication|de|Kommunikation|fr|Communication"},
    {1501, "Offline Parameters|de|Offline-Parameter|fr|Paramètres hors ligne"},
    {1502, "Online Parameterize|de|Online-Parametrierung|fr|Paramétrage en ligne"},
    {1503, "Observe|de|Beobachtung|fr|Observation"},
    {1504, "Status Information|de|Zustandsinformation|fr|Informations d'état"},
    {1505, "Simulation|de|Simulation"},
    {1506, "Compare|de|Vergleich|fr|Comparaison"},
    {1507, "Hot key|fr|Accès rapide|de|Schnellzugriff"},
    {1508, "Device setup|fr|Configuration de l'appareil|de|Geräteeinstellungen"},
    {1509, "Diag/Service|fr|Diagnostic/Service|de|Diagnose/Service"},
    {1510, "Test device|fr|Test de l'appareil|de|Gerätetest"},
    {1511, "Calibration|fr|Étalonnage|de|Kalibrierung"},
    {1512, "Process Variables|de|Prozessvariablen|fr|Variables de procédé"},
    {1513, "Process Trend|de|Trenddarstellung|fr|Tendance du procédé"},
    {1514, "Simulation"},
    {1515, "Status|de|Status|fr|État"},
    {1516, "Reset|de|Zurücksetzen|fr|Réinitialisation"},
    {1517, "Lock/Unlock|de|Sperren/Freigeben|fr|Verrouiller/Déverrouiller"},
    {1601, "Refresh Time (dynamic)|de|Aktualisierungsintervall (dynamisch)|fr|Période de rafraîchissement (dynamique)"},
    {1602,
     "timer interval for refresh of dynamic variables|de|Zeitintervall für die Aktualisierung dynamischer "
     "Variablen|fr|intervalle de rafraîchissement des variables dynamiques"},
    {1603, "Load from Device|de|Laden vom Gerät|fr|Charger depuis l'appareil"},
    {1604,
     "load the complete data set from the device|de|den vollständigen Datensatz vom Gerät laden|fr|charger le jeu de "
     "données complet depuis l'appareil"},
    {1605, "Save to Device|de|Speichern im Gerät|fr|Enregistrer dans l'appareil"},
    {1606,
     "save the complete data set to the device|de|den vollständigen Datensatz im Gerät speichern|fr|enregistrer le jeu "
     "de données complet dans l'appareil"},
    {1607, "Write Changes to Device|de|Änderungen ins Gerät schreiben|fr|Écrire les modifications dans l'appareil"},
    {1608,
     "write all changes to the device|de|alle Änderungen ins Gerät schreiben|fr|écrire toutes les modifications dans "
     "l'appareil"},
    {1609, "Print Data|de|Daten drucken|fr|Imprimer les données"},
    {1610,
     "print data associated with the current dialog|de|die Daten des aktuellen Dialogs drucken|fr|imprimer les données "
     "du dialogue actuel"},
    {1611, "Set Devault Values|de|Standardwerte setzen|fr|Rétablir les valeurs par défaut"},
    {1612,
     "set all persistent variables to the default value|de|alle persistenten Variablen auf ihren Standardwert "
     "setzen|fr|remettre toutes les variables persistantes à leur valeur par défaut"},
    {1613, "Help|de|Hilfe|fr|Aide"},
    {1614, "Open the DTM Manual|de|DTM-Handbuch öffnen|fr|Ouvrir le manuel du DTM"},
    {1615, "Refresh Time (static)|de|Aktualisierungsintervall (static)|fr|Période de rafraîchissement (statique)"},
    {1616,
     "timer interval for refresh of static variables|de|Zeitintervall für die Aktualisierung statischer "
     "Variablen|fr|intervalle de rafraîchissement des variables statiques"},
    {1617, "Bus Address|de|Bus-Adresse|fr|Adresse de bus"},
    {1618,
     "defines the communication address for the device|de|entspricht der Bus-Addresse des Geräts|fr|définit l'adresse "
     "de communication de l'appareil"},
    {1700, "Data Response Codes|fr|Réponses liées aux paramètres|de|Antwort-Codes|kt|de-ta outou ko-do"},
    {1701, "(undefined)|de|(nicht definiert)|fr|(non défini)"},
    {1702, "Invalid selection|fr|Sélection non valide|de|Ungültige Auswahl"},
    {1703, "Value was too high|fr|Valeur trop élevée|de|Wert zu groß"},
    {1704, "Value was too low|fr|Valeur trop faible|de|Wert zu klein"},
    {1705, "Too few data bytes received|fr|Trop peu d'octets de données reçus|de|Zu wenige Datenbytes empfangen"},
    {1706, "Field device specific error|fr|Erreur spécifique à l'appareil de terrain|de|Feldgerätespezifischer Fehler"},
    {1707, "In write protect mode|fr|En mode protection en écriture|de|Im Schreibschutzmodus"},
    {1716, "Access restricted|fr|Accès restreint|de|Zugriff eingeschränkt"},
    {1732, "Device is busy|de|Gerät ist beschäftigt|fr|L'appareil est occupé"},
    {1764, "Command not implemented|de|Befehl nicht implementiert|fr|Commande non implémentée"},
    {1800, "Progress|fr|Progrès|de|Vortschritt"},
    {1801, "Action|fr|Action|de|Aktion"},
    {1802, "Step|fr|Étape|de|Schritt"},
    {1803, "Offline Parameters|de|Offline-Parameter|fr|Paramètres hors ligne"},
    {1804, "Process variables|fr|Variables de procédé|de|Prozessvariablen"},
    {1805, "Transmitter Status|de|Messumformer-Status|fr|État du transmetteur"},
    {1806, "Status|fr|État|de|Status"},
    {1807, "Online Mode|de|Online Modus|fr|Mode en ligne"},
    {1808, "Offline|de|Offline|fr|Hors ligne"},
    {1809, "Online|de|Online|fr|En ligne"},
    {1810, "Online Synchronous|de|Online synchron|fr|En ligne synchrone"},
    {1811, "No Connection|de|Keine Verbindung|fr|Pas de connexion"},
    {1812, "Not Connected|de|Nicht verbunden|fr|Non connecté"},
    {1813, "No Device|de|Kein Gerät|fr|Aucun appareil"},
    {1814, "Wrong Device|de|Falsches Gerät|fr|Appareil incorrect"},
    {1815, "Connecting...|de|Verbindungsaufbau...|fr|Connexion en cours..."},
    {1816, "Check Connection...|de|Verbindung wird geprüft...|fr|Vérification de la connexion..."},
    {1817, "Prepare to Disconnect ...|de|Trennen wird vorbereitet ...|fr|Préparation de la déconnexion ..."},
    {1818, "Disconnecting...|de|Verbindung wird getrennt...|fr|Déconnexion en cours..."},
    {1819, "Connected|de|Verbunden|fr|Connecté"},
    {2000,
     "This Dialog can only be used, if a connection to the device is established!|de|Dieser Dialog kann nur verwendet "
     "werden, wenn eine Verbindung zum Gerät besteht!|fr|Ce dialogue n'est utilisable que si une connexion à "
     "l'appareil est établie !"},
    {2001,
     "The DTM is currently busy and cannot close the user interface. Please try later.|de|Der DTM ist zurzeit "
     "beschäftigt und kann die Benutzeroberfläche nicht schließen. Bitte versuchen Sie es später erneut.|fr|Le DTM est "
     "actuellement occupé et ne peut pas fermer l'interface utilisateur. Veuillez réessayer plus tard."},
    {4000, "Undefined|de|Nicht definiert|fr|Non défini"},
    {4001, "Upload Menu|de|Upload-Menü|fr|Menu de lecture de l'appareil"},
    {4002, "Download Menu|de|Download-Menü|fr|Menu d'écriture dans l'appareil"},
    {4003, "Online Parameterize|de|Online-Parametrierung|fr|Paramétrage en ligne"},
    {4004, "Online Compare|de|Online-Vergleich|fr|Comparaison en ligne"},
    {4005, "Offline Parameterize|de|Offline-Parametrierung|fr|Paramétrage hors ligne"},
    {4006, "Offline Compare|de|Offline-Vergleich|fr|Comparaison hors ligne"},
    {4007, "Observe|de|Beobachtung|fr|Observation"},
    {4008, "Management|de|Management|fr|Gestion"},
    {4009, "Force|de|Simulation|fr|Simulation"},
    {4010, "Diagnosis|de|Diagnose|fr|Diagnostic"},
    {4011, "Configuration|de|Konfiguration|fr|Configuration"},
    {4012, "Audit Trail|de|Audit Trail|fr|Journal d'audit"},
    {4013, "Asset Management|de|Asset Management|fr|Gestion des actifs"},
    {4014, "Adjust Set Value|de|Abgleich|fr|Ajustage"},
    {4015, "About|de|Über|fr|À propos"},
    {4016, "Trend|de|Trend|fr|Tendance"},
    {4017, "Reset|de|Zurücksetzen|fr|Réinitialisation"},
    {4018, "Alarm Status|de|Alarmstatus|fr|État des alarmes"},
    {4019, "Device Status|de|Geräte Status|fr|État de l'appareil"},
    {4020, "Lock/Unlock|de|Sperren/Freigeben|fr|Verrouiller/Déverrouiller"},
    {5001, "Synchronization in progress|de|Synchronisation läuft|fr|Synchronisation en cours"},
    {5002, "Synchronization|de|Synchronisation|fr|Synchronisation"},
    {5003, "Wrong Device|de|Falsches Gerät|fr|Appareil incorrect"},
    {5004, "No Device"},
    {5005, "Communicating...|de|Kommunikation läuft...|fr|Communication en cours..."},
    {5006, "About|de|Über|fr|À propos"},
    {5007, "Version"},
    {5008, "CopyRights|de|Urheberrechte|fr|Droits d'auteur"},
    {5009, "Generated|de|Generiert|fr|Généré"},
    {5010, "Read From Device|de|Lesen vom Gerät|fr|Lecture depuis l'appareil"},
    {5011, "Write To Device|de|Schreiben zum Gerät|fr|Écriture dans l'appareil"},
    {5012, "Wrong Connect Response"},
    {5013, "Wrong DisConnect Response"},
    {5014, "Wrong Transaction Response|de|Falsche Antwort auf die Transaktion|fr|Réponse incorrecte à la transaction"},
    {5015,
     "Download was aborted.|de|Download wurde nicht durchgeführt.|fr|L'écriture dans l'appareil a été interrompue."},
    {11001, "Syntax error|de|Syntaxfehler|fr|Erreur de syntaxe|it|Errore di sintassi|es|Error de sintaxis"},
    {11002,
     "Syntax error in DDL declaration|de|Syntaxfehler in DDL-Deklaration|fr|Erreur de syntaxe dans la déclaration "
     "DDL|it|Errore di sintassi nella dichiarazione DDL|es|Error de sintaxis en la declaración DDL"},
    {11003, "Critical Error|de|Kritischer Fehler|fr|Erreur critique|it|Errore critico|es|Error crítico"},
    {11004,
     "Critical syntax error in DDL declaration. Aborting current action!|de|Kritischer Syntaxfehler in "
     "DDL-Deklaration. Die aktuelle Aktion wird abgebrochen!|fr|Erreur de syntaxe critique dans la déclaration DDL. "
     "Abandon de l'action en cours !"},
    {11005, "Message|de|Nachricht|fr|Message|it|Messaggio|es|Mensaje"},
    {11006, "Input Message|de|Eingabeaufforderung|fr|Message de saisie|it|Messaggio di input|es|Mensaje de entrada"},
    {11007, "DD - Evaluation Error|de|DD - Evaluierungsfehler|fr|DD - Erreur d'évaluation"},
    {11008, "Runtime Erro|de|Laufzeitfehler|fr|Erreur d'exécution"},
    {11009, "DD-Object Error|de|DD-Objektfehler|fr|Erreur d'objet DD"},
    {11010, "Response Code Error|de|Kommunikationsfehler|fr|Erreur de code de réponse"},
    {11011, "Response Code Warning|de|Warnung|fr|Avertissement de code de réponse"},
    {11012,
     "WARNING: Parametrisation is not  possible because \"%TITLE\" is openned.|de|ACHTUNG: Parametrierung nicht "
     "möglich während \"%TITLE\" geöffnet ist.|fr|ATTENTION : paramétrage impossible tant que \"%TITLE\" est ouvert."},
    {11301,
     "Please check the XML configuration file for SDK|de|Bitte prüfen Sie die XML-Konfigurationsdatei des "
     "SDK|fr|Veuillez vérifier le fichier de configuration XML du SDK"},
    {21504, "Device|de|Geräte|fr|Appareil"},
    {21505, "Manufacturer|de|Hersteller|fr|Fabricant"},
    {21506, "Version|de|Version|fr|Version"},
    {21507, "Device Description Version|de|Gerätebeschreibungsversion|fr|Version de la description d'appareil"},
    {21508, "Install Path|de|Installationspfad|fr|Chemin d'installation"},
    {21509, "StandardCode|de|Standardcode|fr|Code standard"},
    {21510, "Device Code|de|Gerätecode|fr|Code de l'appareil"},
    {21511,
     "This DTM was automatically generated with|de|Dieser DTM wurde automatisch erzeugt mit|fr|Ce DTM a été généré "
     "automatiquement avec"},
    {21600, "Wrong \"MANUFACTURER_ID\"|de|Falsche \"MANUFACTURER_ID\"|fr|Valeur \"MANUFACTURER_ID\" incorrecte"},
    {21601,
     "The connected device does not match with associated DTM!\n"
     "The \"MANUFACTURER_ID\" is not correct.\n"
     "DTM(expected): {EXPECTED}\n"
     "Device(read): {READED}\n"
     "Connection to device could not be established.|de|"
     "Das angeschlossene Gerät passt nicht zu dem zugeordneten DTM!\n"
     "Die \"MANUFACTURER_ID\" is nicht korrekt.\n"
     "DTM(erwartet): {EXPECTED}\n"
     "Geräte(gelesen): {READED}\n"
     "Die Verbindung zum Gerät konnte nicht hergestellt werden.|fr|"
     "L'appareil connecté ne correspond pas au DTM associé !\n"
     "Le \"MANUFACTURER_ID\" est incorrect.\n"
     "DTM (attendu) : {EXPECTED}\n"
     "Appareil (lu) : {READED}\n"
     "La connexion à l'appareil n'a pas pu être établie."},
    {21602, "Wrong \"DEVICE_ID\"|de|Falsche \"DEVICE_ID\"|fr|Valeur \"DEVICE_ID\" incorrecte"},
    {21603,
     "The connected device does not match with associated DTM!\n"
     "The \"DEVICE_ID\" is not correct.\n"
     "DTM(expected): {EXPECTED}\n"
     "Device(read): {READED}\n"
     "Connection to device could not be established.|de|"
     "Das angeschlossene Gerät passt nicht zu dem zugeordneten DTM!\n"
     "Die \"DEVICE_ID\" is nicht korrekt.\n"
     "DTM(erwartet): {EXPECTED}\n"
     "Geräte(gelesen): {READED}\n"
     "Die Verbindung zum Gerät konnte nicht hergestellt werden.|fr|"
     "L'appareil connecté ne correspond pas au DTM associé !\n"
     "Le \"DEVICE_ID\" est incorrect.\n"
     "DTM (attendu) : {EXPECTED}\n"
     "Appareil (lu) : {READED}\n"
     "La connexion à l'appareil n'a pas pu être établie."},
    {21604,
     "Wrong \"DEVICE_IDENT_NUMBER\"|de|Falsche \"DEVICE_IDENT_NUMBER\"|fr|Valeur \"DEVICE_IDENT_NUMBER\" incorrecte"},
    {21605,
     "The connected device does not match with associated DTM!\n"
     "The \"DEVICE_IDENT_NUMBER\" is not correct.\n"
     "DTM(expected): {EXPECTED}\n"
     "Device(read): {READED}\n"
     "Connection to device could not be established.|de|"
     "Das angeschlossene Gerät passt nicht zu dem zugeordneten DTM!\n"
     "Die \"DEVICE_IDENT_NUMBER\" is nicht korrekt.\n"
     "DTM(erwartet): {EXPECTED}\n"
     "Geräte(gelesen): {READED}\n"
     "Die Verbindung zum Gerät konnte nicht hergestellt werden.|fr|"
     "L'appareil connecté ne correspond pas au DTM associé !\n"
     "Le \"DEVICE_IDENT_NUMBER\" est incorrect.\n"
     "DTM (attendu) : {EXPECTED}\n"
     "Appareil (lu) : {READED}\n"
     "La connexion à l'appareil n'a pas pu être établie."},
    {21606, "Wrong \"SOFTWARE_REVISION\"|de|Falsche \"SOFTWARE_REVISION\"|fr|Valeur \"SOFTWARE_REVISION\" incorrecte"},
    {21607,
     "The connected device does not match with associated DTM!\n"
     "The \"SOFTWARE_REVISION\" is not correct.\n"
     "DTM(expected): {EXPECTED}\n"
     "Device(read): {READED}\n"
     "Do you want to establish connection to device?|de|"
     "Das angeschlossene Gerät passt nicht zu dem zugeordneten DTM!\n"
     "Die \"SOFTWARE_REVISION\" is nicht korrekt.\n"
     "DTM(erwartet): {EXPECTED}\n"
     "Geräte(gelesen): {READED}\n"
     "Möchten Sie Verbindung zum Gerät aufbauen.|fr|"
     "L'appareil connecté ne correspond pas au DTM associé !\n"
     "Le \"SOFTWARE_REVISION\" est incorrect.\n"
     "DTM (attendu) : {EXPECTED}\n"
     "Appareil (lu) : {READED}\n"
     "Voulez-vous établir la connexion à l'appareil ?"},
    {21608, "Wrong \"HARDWARE_REVISION\"|de|Falsche \"HARDWARE_REVISION\"|fr|Valeur \"HARDWARE_REVISION\" incorrecte"},
    {21609,
     "The connected device does not match with associated DTM!\n"
     "The \"HARDWARE_REVISION\" is not correct.\n"
     "DTM(expected): {EXPECTED}\n"
     "Device(read): {READED}\n"
     "Do you want to establish connection to device?|de|"
     "Das angeschlossene Gerät passt nicht zu dem zugeordneten DTM!\n"
     "Die \"HARDWARE_REVISION\" is nicht korrekt.\n"
     "DTM(erwartet): {EXPECTED}\n"
     "Geräte(gelesen): {READED}\n"
     "\n"
     "Möchten Sie Verbindung zum Gerät aufbauen.|fr|"
     "L'appareil connecté ne correspond pas au DTM associé !\n"
     "Le \"HARDWARE_REVISION\" est incorrect.\n"
     "DTM (attendu) : {EXPECTED}\n"
     "Appareil (lu) : {READED}\n"
     "Voulez-vous établir la connexion à l'appareil ?"},
    {21610, "Wrong PROFILE_REV|de|Falsche PROFILE_REV|fr|Valeur PROFILE_REV incorrecte"},
    {21611,
     "The connected device does not match with associated DTM!\n"
     "The \"PROFILE_REV\" is not correct.\n"
     "DTM(expected): {EXPECTED}\n"
     "Device(read): {READED}\n"
     "Connection to device could not be established.|de|"
     "Das angeschlossene Gerät passt nicht zu dem zugeordneten DTM!\n"
     "Die \"PROFILE_REV\" is nicht korrekt.\n"
     "DTM(erwartet): {EXPECTED}\n"
     "Geräte(gelesen): {READED}\n"
     "Die Verbindung zum Gerät konnte nicht hergestellt werden.|fr|"
     "L'appareil connecté ne correspond pas au DTM associé !\n"
     "Le \"PROFILE_REV\" est incorrect.\n"
     "DTM (attendu) : {EXPECTED}\n"
     "Appareil (lu) : {READED}\n"
     "La connexion à l'appareil n'a pas pu être établie."},
    {22000, "Write Error|de|Schreibfehler|fr|Erreur d'écriture"},
    {22001, "Read Error|de|Lesefehler|fr|Erreur de lecture"},
    {22002, "Communication Error|de|Kommunikationsfehler|fr|Erreur de communication"},
    {27136,
     "Response from Device: \"Application Error - Read Error|de|Antwort des Geräts: \"Anwendungsfehler - "
     "Lesefehler|fr|Réponse de l'appareil : \"Erreur d'application - Erreur de lecture"},
    {27137,
     "Response from Device:\"Application Error - Write Error|de|Antwort des Geräts: \"Anwendungsfehler - "
     "Schreibfehler|fr|Réponse de l'appareil : \"Erreur d'application - Erreur d'écriture"},
    {27138,
     "Response from Device: \"Application Error - Module Failure|de|Antwort des Geräts: \"Anwendungsfehler - "
     "Modulausfall|fr|Réponse de l'appareil : \"Erreur d'application - Défaillance du module"},
    {27144,
     "Response from Device: \"Application Error - Version Conflict|de|Antwort des Geräts: \"Anwendungsfehler - "
     "Versionskonflikt|fr|Réponse de l'appareil : \"Erreur d'application - Conflit de version"},
    {27145,
     "Response from Device: \"Application Error - Feature Not Supported|de|Antwort des Geräts: \"Anwendungsfehler - "
     "Funktion nicht unterstützt|fr|Réponse de l'appareil : \"Erreur d'application - Fonction non prise en charge"},
    {27392,
     "Response from Device: \"Access Error - Invalid Index|de|Antwort des Geräts: \"Zugriffsfehler - Ungültiger "
     "Index|fr|Réponse de l'appareil : \"Erreur d'accès - Index non valide"},
    {27393,
     "Response from Device: \"Access Error - Write Length Error|de|Antwort des Geräts: \"Zugriffsfehler - Falsche "
     "Schreiblänge|fr|Réponse de l'appareil : \"Erreur d'accès - Longueur d'écriture incorrecte"},
    {27394,
     "Response from Device: \"Access Error - Invalid Slot|de|Antwort des Geräts: \"Zugriffsfehler - Ungültiger "
     "Slot|fr|Réponse de l'appareil : \"Erreur d'accès - Slot non valide"},
    {27395,
     "Response from Device: \"Access Error - Type Conflict|de|Antwort des Geräts: \"Zugriffsfehler - "
     "Typkonflikt|fr|Réponse de l'appareil : \"Erreur d'accès - Conflit de type"},
    {27396,
     "Response from Device: \"Access Error - Invalid Area|de|Antwort des Geräts: \"Zugriffsfehler - Ungültiger "
     "Bereich|fr|Réponse de l'appareil : \"Erreur d'accès - Zone non valide"},
    {27397,
     "Response from Device: \"Access Error - Sate Conflict|de|Antwort des Geräts: \"Zugriffsfehler - "
     "Zustandskonflikt|fr|Réponse de l'appareil : \"Erreur d'accès - Conflit d'état"},
    {27398,
     "Response from Device: \"Access Error - Access Denied|de|Antwort des Geräts: \"Zugriffsfehler - Zugriff "
     "verweigert|fr|Réponse de l'appareil : \"Erreur d'accès - Accès refusé"},
    {27399,
     "Response from Device: \"Access Error - Invalid Range|de|Antwort des Geräts: \"Zugriffsfehler - Ungültiger "
     "Wertebereich|fr|Réponse de l'appareil : \"Erreur d'accès - Plage non valide"},
    {27400,
     "Response from Device: \"Access Error - Invalid Parameter|de|Antwort des Geräts: \"Zugriffsfehler - Ungültiger "
     "Parameter|fr|Réponse de l'appareil : \"Erreur d'accès - Paramètre non valide"},
    {27401,
     "Response from Device: \"Access Error - Invalid Type|de|Antwort des Geräts: \"Zugriffsfehler - Ungültiger "
     "Typ|fr|Réponse de l'appareil : \"Erreur d'accès - Type non valide"},
    {27648,
     "Response from Device: \"Resource Error - Read Constrain Conflict|de|Antwort des Geräts: \"Ressourcenfehler - "
     "Konflikt mit Lesebeschränkung|fr|Réponse de l'appareil : \"Erreur de ressource - Conflit de contrainte de "
     "lecture"},
    {27649,
     "Response from Device: \"Resource Error - Write Constrain Conflict|de|Antwort des Geräts: \"Ressourcenfehler - "
     "Konflikt mit Schreibbeschränkung|fr|Réponse de l'appareil : \"Erreur de ressource - Conflit de contrainte "
     "d'écriture"},
    {27650,
     "Response from Device: \"Resource Error - Resource Busy|de|Antwort des Geräts: \"Ressourcenfehler - Ressource "
     "belegt|fr|Réponse de l'appareil : \"Erreur de ressource - Ressource occupée"},
    {27651,
     "Response from Device: \"Resource Error - Resource Unavailable|de|Antwort des Geräts: \"Ressourcenfehler - "
     "Ressource nicht verfügbar|fr|Réponse de l'appareil : \"Erreur de ressource - Ressource indisponible"},
    {28000,
     "Transaction Request Failed|de|Transaktionsanforderung fehlgeschlagen|fr|Échec de la requête de transaction"},
    {28001, "Connect Request Failed|de|Verbindungsanforderung fehlgeschlagen|fr|Échec de la requête de connexion"},
    {28002, "Disconnect Request Failed|de|Trennanforderung fehlgeschlagen|fr|Échec de la requête de déconnexion"},
    {28003,
     "Cannot communicate with the communication DTM. The communication reference is empty.|de|Keine Kommunikation mit "
     "dem Kommunikations-DTM möglich. Die Kommunikationsreferenz ist leer.|fr|Impossible de communiquer avec le DTM de "
     "communication. La référence de communication est vide."},
    {28004,
     "The communication DTM sent abort.|de|Der Kommunikations-DTM hat einen Abbruch gesendet.|fr|Le DTM de "
     "communication a envoyé un abandon."},
    {29000,
     "Please close the function \"%TITLE%\" first.|de|Bitte zuerst Funktion \"%TITLE%\" schließen.|fr|Veuillez d'abord "
     "fermer la fonction \"%TITLE%\"."},
    {29100,
     "Values to put back into the device|de|Ins Gerät zurückzuschreibende Werte|fr|Valeurs à rétablir dans l'appareil"},
    {29101,
     "Not every value that the download changed in the device for a while could be put back.|de|Nicht jeder Wert, "
     "den der Download im Gerät vorübergehend geändert hat, konnte zurückgeschrieben werden.|fr|Les valeurs que "
     "l'écriture a modifiées temporairement dans l'appareil n'ont pas toutes pu être rétablies."},
    {29102,
     "These values of the device may be left changed:|de|Diese Werte des Geräts sind möglicherweise noch "
     "geändert:|fr|Ces valeurs de l'appareil sont peut-être restées modifiées :"},
    {29103, "to be put back:|de|zurückzuschreiben:|fr|à rétablir :"},
    {29104,
     "The values to put back are kept with the DTM and written to the device first on the next connection.|de|Die "
     "zurückzuschreibenden Werte werden mit dem DTM gespeichert und bei der nächsten Verbindung zuerst ins Gerät "
     "geschrieben.|fr|Les valeurs à rétablir sont conservées avec le DTM et écrites en premier dans l'appareil à la "
     "prochaine connexion."},
    {29105, "switched off|de|ausgeschaltet|fr|désactivé"},
    {29106, "the device refused the write|de|das Gerät hat das Schreiben abgelehnt|fr|l'appareil a refusé l'écriture"},
    {29107, "the device did not answer|de|das Gerät hat nicht geantwortet|fr|l'appareil n'a pas répondu"},
    {29108,
     "The saved data owe the device a value it cannot hold (not a number); the DTM did not load them.|de|Die "
     "gespeicherten Daten schulden dem Gerät einen Wert, den es nicht halten kann (keine Zahl); der DTM hat sie nicht "
     "geladen.|fr|Les données enregistrées doivent à l'appareil une valeur qu'il ne peut pas prendre (pas un "
     "nombre) ; le DTM ne les a pas chargées."},
    {29109,
     "The block stays out of service: a value of it is still owed to the device:|de|Der Block bleibt außer Betrieb: "
     "ein Wert des Blocks ist noch ins Gerät zurückzuschreiben:|fr|Le bloc reste hors service : une de ses valeurs "
     "reste à rétablir dans l'appareil :"},
};

}  // namespace

// The span is a view of the static array, not a copy, so it stays valid for the whole run of the
// program and its elements are read-only. Its length comes from the array type, so a new row is
// included without a count to update. Rows arrive in ascending id order with gaps in the numbering
// (101 is followed by 103), so a position in the span is not an id. Keep new rows in that order,
// since code that walks or searches the span may depend on it even though the lookup below does
// not.
std::span<const StdStringEntry> GetStdStringTable() { return kStdStrings; }

// Returns the complete stored string for an id, or nullptr when no row has it, so test the result
// before using it as a C string. The pointer leads into constant static data: it must not be freed
// or written through, and it stays valid after the call. For id 1364 the result is
// "Error|de|Fehler|fr|Erreur", not just one of the three words. Languages vary in number and
// order: 1051 has German only, 1101 puts French before German, and 1362 is plain "OK" with no
// separator. A language must therefore be found by its code, never by its position.
const char* FindStdString(uint32_t id) {
  // Goes through the rows from the front and does not rely on their being sorted, so a row out of
  // order would still be found. The cost grows with the position of the row: id 100 is found at
  // the first comparison, 29109 only at the last, and an id that is absent costs a pass over the
  // whole table. A caller that needs the same text often can keep the returned pointer instead of
  // searching again. The reference avoids copying a row on each step, and because the array is
  // constant, concurrent lookups need no lock.
  for (const StdStringEntry& entry : kStdStrings) {
    // Only an exact match counts; there is no rounding to a neighbouring number or to the start of
    // a group. Id 1102 lies between the rows 1101 and 1103 and matches neither, so the loop runs
    // on to the end. Ids must stay unique: if two rows shared one, the first would win and the
    // later row could never be reached through this function. The reverse does not hold for texts,
    // since 1203 and 1206 both read "variable is not valid", so a text cannot be turned back into
    // a single id.
    if (entry.id == id) {
      // Leaves at the first hit with the text untouched, so placeholders are still in it. Id 1007,
      // for example, comes back with "%{s1}" and "%{s2}" in place, and 21601 with "{EXPECTED}" and
      // "{READED}" in each of its three languages. Replacing them needs a copy, because the stored
      // characters are constant. Some texts also contain line breaks, as 21601 does, so a result
      // is not always a single line.
      return entry.text;
    }
  }
  // Reached only after every row has been compared without a match, as for id 0 or 1102. Null
  // keeps an unknown id apart from a known one, whose text is a real string; returning a
  // substitute text here would hide that difference from callers that test for null.
  return nullptr;
}
