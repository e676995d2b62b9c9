#pragma once
// Qt's own texts (its dialogs, edit menus, parser errors) in German: the programs
// speak German throughout, whatever the user's locale says.

class QCoreApplication;

namespace dravik {

// Loads Qt's German catalogue from Qt's translations folder into the application.
// False when it is not installed there; Qt's texts stay English then.
bool installQtGermanTranslations(QCoreApplication& app);

} // namespace dravik
