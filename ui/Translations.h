#pragma once

namespace orv {

// Makes Qt's own texts (file dialog, standard buttons, context menus) Spanish like the rest
// of the program, whatever the desktop's language: loads Qt's Spanish catalogue
// (qtbase_es.qm, Debian package qt6-translations-l10n) and sets Spanish number and date
// formats. Needs the application object. False when the catalogue is missing; the program
// then runs with Qt's English texts.
bool InstallSpanishTranslations();

}  // namespace orv
