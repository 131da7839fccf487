#pragma once

#include <QString>

class QLocale;

// Loads the window's translation and Qt's own (the standard buttons' texts) for a locale and
// installs them in the application. The window's files are found in "translations" beside the
// program (a build tree) or in <prefix>/share/quorrix/translations beside its <prefix>/lib/quorrix;
// Qt's come from Qt's translations folder. An English or "C" locale, or a language without a file,
// installs nothing, so every text stays as written. Answers whether the window's own was loaded.
// Called once at start-up; a later call replaces what an earlier one installed.
bool installTranslations(const QLocale& locale, const QString& programFolder);

// The folder searched for the window's translations.
QString translationsFolder(const QString& programFolder);
