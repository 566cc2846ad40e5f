#include "platform/qt/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

QTranslator* InstallKoreanQtTranslations() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return nullptr;
    static QPointer<QTranslator> installed;
    if (installed) return installed;
    // Owned by the application, so it lives exactly as long as the texts are in use.
    auto* translator = new QTranslator(application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Korean, QLocale::SouthKorea), u"qtbase"_qs, u"_"_qs,
                          folder) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    installed = translator;
    return translator;
}
