#include "app/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

// The installed translators, owned here for the life of the program.
std::unique_ptr<QTranslator>& ownTranslator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

std::unique_ptr<QTranslator>& qtTranslator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// English is the language the texts are written in: nothing to load, not even Qt's own.
bool isSourceLanguage(const QLocale& locale)
{
    return locale.language() == QLocale::C || locale.language() == QLocale::English;
}

void replace(std::unique_ptr<QTranslator>& slot, std::unique_ptr<QTranslator> next)
{
    if (slot) {
        QCoreApplication::removeTranslator(slot.get());
    }
    slot = std::move(next);
    if (slot) {
        QCoreApplication::installTranslator(slot.get());
    }
}

} // namespace

QString translationsFolder(const QString& programFolder)
{
    const QString beside = programFolder + QStringLiteral("/translations");
    if (QFileInfo(beside).isDir()) {
        return beside;
    }
    return QDir::cleanPath(programFolder + QStringLiteral("/../../share/quorrix/translations"));
}

bool installTranslations(const QLocale& locale, const QString& programFolder)
{
    std::unique_ptr<QTranslator> own;
    std::unique_ptr<QTranslator> qt;
    if (!isSourceLanguage(locale)) {
        own = std::make_unique<QTranslator>();
        if (!own->load(locale, QStringLiteral("quorrix"), QStringLiteral("_"), translationsFolder(programFolder))) {
            own.reset();
        }
        // Qt's own only with ours: a window half in one language and half in another helps nobody.
        if (own) {
            qt = std::make_unique<QTranslator>();
            if (!qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
                qt.reset();
            }
        }
    }
    replace(qtTranslator(), std::move(qt));
    replace(ownTranslator(), std::move(own));
    return ownTranslator() != nullptr;
}
