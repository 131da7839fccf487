/*
 * Builds and drives the window under test. The fixture scripts dialog draws and a classic-format
 * setting, copies resources into its temporary program folder, creates the Form1 on demand and
 * writes work files. Free helpers read files, list folders, click and hover over controls, and
 * pull error reports and listed paths out of the window and the fake dialogs. Call start() only
 * after all scripting of dialogs and settings, because the window reads them while it is built.
 */
#include "appfixture.h"

#include "common/errorreport.h"
#include "filelist/filelistmodel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

AppFixture::AppFixture()
{
    dialogs.draws = {0.5, 0.5, 0.5};
    // A profile that chose the classic format, which most tests encrypt in; the tests of a first
    // start remove it.
    settings.WriteSetting(SettingsStore::Format, SettingsStore::FormatClassic);
}

void AppFixture::installResources(bool withSkin) const
{
    const QDir source(QStringLiteral(QUORRIX_RESOURCE_DIR));
    // Only files are iterated, hidden ones included; the folders they need are created by mkpath
    // below.
    QDirIterator it(source.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString relative = source.relativeFilePath(from);
        // Paths under tools/ are never copied, and the skin folder x/ is copied only when withSkin
        // is true.
        if (relative.startsWith(QStringLiteral("tools/")) || (!withSkin && relative.startsWith(QStringLiteral("x/")))) {
            continue;
        }
        const QString to = programDir.filePath(relative);
        // QFile::copy creates no missing folders, so the target's folder must exist first.
        QDir().mkpath(QFileInfo(to).path());
        QFile::copy(from, to);
    }
}

Form1& AppFixture::start()
{
    form = std::make_unique<Form1>(dialogs, settings, programDir.path());
    return *form;
}

QString AppFixture::writeFile(const QString& name, const QByteArray& contents) const
{
    const QString path = workDir.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A file that cannot be written aborts the whole test run through qFatal instead of failing
    // one test.
    if (!file.open(QIODevice::WriteOnly)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    file.write(contents);
    return path;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing or unreadable file reads as empty, the same as an empty file.
        return {};
    }
    return file.readAll();
}

QStringList folderEntries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

void click(Form1& form, const char* button)
{
    QTest::mouseClick(control<QPushButton>(form, button), Qt::LeftButton);
}

QStringList errorReports(const FakeDialogService& dialogs)
{
    QStringList reports;
    for (const auto& box : dialogs.messageBoxes) {
        if (box.caption == ErrorReport::Caption) {
            // Keeps the second line of the report text. For "A\r\nB\r\nC", section from 1 gives
            // "B\r\nC", and cutting at the first CR leaves "B".
            reports << box.text.section(QStringLiteral("\r\n"), 1).section(u'\r', 0, 0);
        }
    }
    return reports;
}

QStringList listedPaths(Form1& form)
{
    QStringList paths;
    for (int row = 0; row < form.fileList().count(); ++row) {
        paths << form.fileList().text(row);
    }
    return paths;
}

void hover(QWidget* widget)
{
    const QPoint at = widget->rect().center();
    // The move carries the widget-local and global positions of the centre, with no button held.
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}
