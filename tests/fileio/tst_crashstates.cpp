// A file replacement cut by a power failure at any moment: every call it makes on the file system
// is recorded, and every state a cut could leave (CrashStates) holds the destination's old bytes or
// its complete new ones, never a mix, a part or nothing; once replace() has answered, only the new.

#include "common/temporaryname.h"
#include "crashstates.h"
#include "fileio/filereplacement.h"
#include "recordingfilesystem.h"
#include "testfiles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using Event = RecordingFileSystem::Event;

class TestCrashStates : public QObject
{
    Q_OBJECT

private slots:
    void replacementIsAllOrNothing_data();
    void replacementIsAllOrNothing();
};

void TestCrashStates::replacementIsAllOrNothing_data()
{
    // exists says whether the destination holds old bytes at the start; deferred says whether the
    // caller does the syncs instead of replace().
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("deferred");
    QTest::newRow("in place") << true << false;
    QTest::newRow("a new file made from another") << false << false;
    QTest::newRow("in place, synced by the caller") << true << true;
}

void TestCrashStates::replacementIsAllOrNothing()
{
    QFETCH(bool, exists);
    QFETCH(bool, deferred);
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    const QString destination = root + QStringLiteral("/file.txt");
    const QString source = root + QStringLiteral("/source.txt");
    // The old and new bytes differ in length (300 against 900), so a partial or mixed file can
    // equal neither.
    const QByteArray oldBytes = plainBytes(300, 1);
    const QByteArray newBytes = plainBytes(900, 2);
    writeAll(source, "the file it is made from");
    if (exists) {
        writeAll(destination, oldBytes);
    }
    // In place the old file is what the new content is made from; a new file takes its access from
    // the file it is made from.
    const int madeFrom = exists ? -1 : ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(exists || madeFrom >= 0);

    // It is made before the recorder starts, so it sees the folder before any recorded call.
    CrashStates states(root);
    std::vector<Event> events;
    {
        RecordingFileSystem recorder(root);
        FileReplacement out(&FileReplacement::writeAll);
        if (deferred) {
            out.deferSync();
        }
        QVERIFY(out.begin(destination, madeFrom));
        // The new content goes out as three writes of 300 bytes each.
        for (int at = 0; at < newBytes.size(); at += 300) {
            QVERIFY(out.write(newBytes.mid(at, 300)));
        }
        QVERIFY(out.finish());
        // With deferSync the caller syncs the file before replace() and the folder after it.
        if (deferred) {
            QVERIFY(out.sync());
        }
        QVERIFY2(out.replace(), qPrintable(out.failure()));
        if (deferred) {
            QVERIFY(out.folder().sync());
        }
        // Marks the point where replace() has answered; a state cut after it arrives with a
        // non-empty reported list and must show the new bytes.
        recorder.markReported(0);
        events = recorder.events();
    }
    if (madeFrom >= 0) {
        ::close(madeFrom);
    }
    QCOMPARE(readAll(destination), newBytes);
    // With every recorded call kept, the model must equal the folder as it is now; otherwise the
    // states explored below would not describe this folder.
    QVERIFY(states.everythingKept(events) == CrashStates::read(root));
    for (const Event& event : events) {
        if (event.kind == Event::Kind::Create) {
            // No created file may carry group or other permission bits.
            QCOMPARE(event.mode & 077, mode_t(0));
        }
    }

    QTemporaryDir scratch;
    int index = 0;
    QString first;
    // The callback runs once for each state a cut could leave; each state is written into its own
    // scratch folder and read back through the real file system.
    const int checked = states.explore(events, [&](const CrashStates::State& state, const std::vector<int>& reported) {
        const QString folder = scratch.filePath(QString::number(index++));
        QDir().mkpath(folder);
        CrashStates::materialise(state, folder);
        const CrashStates::State found = CrashStates::read(folder);
        QDir(folder).removeRecursively();
        QString wrong;
        const auto at = found.find(QStringLiteral("file.txt"));
        if (!reported.empty() && (at == found.end() || at->second != newBytes)) {
            wrong = QStringLiteral("replace() answered, but the new bytes are not under the name");
        } else if (at == found.end() && exists) {
            wrong = QStringLiteral("the file is lost");
        } else if (at != found.end() && at->second != newBytes && (!exists || at->second != oldBytes)) {
            wrong = QStringLiteral("neither the old nor the complete new bytes");
        }
        // Temporary names left behind are allowed; any other stray name is reported.
        for (const auto& [name, bytes] : found) {
            if (name != QLatin1String("file.txt") && name != QLatin1String("source.txt") &&
                !TemporaryName::isTemporaryName(name)) {
                wrong = QStringLiteral("an unknown file: ") + name;
            }
        }
        if (found.count(QStringLiteral("source.txt")) == 0) {
            wrong = QStringLiteral("the file it is made from is lost");
        }
        // first stays empty while states pass and keeps the first failure once one is found.
        if (first.isEmpty()) {
            first = wrong;
        }
    });
    QVERIFY2(first.isEmpty(), qPrintable(first));
    qInfo("%d crash states checked", checked);
    // More than five states shows that the exploration really branched over the recorded calls.
    QVERIFY(checked > 5);
}

QTEST_GUILESS_MAIN(TestCrashStates)
#include "tst_crashstates.moc"
