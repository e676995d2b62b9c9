/*
 * Installs the qtbase_de catalogue through a translator parented to the application, which
 * therefore owns it.
 */
#include "common/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace dravik {

bool installQtGermanTranslations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Without this, each failed call would leave an unused translator on app until exit.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace dravik
