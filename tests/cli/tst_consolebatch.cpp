// The command line's side of the batch run, driven in this process: the line printed for every
// outcome of a row and the stream it goes to, and a stop that lets the file in hand take its new
// name first.

#include "fileio/batchfiles.h"
#include "batch/batchrun.h"
#include "batch/hiddenname.h"
#include "cli/consolebatch.h"
#include "cli/consoleoutput.h"
#include "cli/stoprequestyielder.h"
#include "common/pathtext.h"
#include "common/temporaryname.h"
#include "engine/clsbinaryencryptor.h"
#include "testfiles.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

QString hiddenName(const QString& name)
{
    const std::optional<QString> hex = HiddenName::hide(name);
    return hex ? *hex + QStringLiteral("_enc") : QString();
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Everything written to a temporary stream, which is closed.
QString drain(FILE* out)
{
    std::rewind(out);
    QByteArray text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), out)) > 0;) {
        text.append(buffer, qsizetype(got));
    }
    std::fclose(out);
    return QString::fromUtf8(text);
}

struct InProcessRun
{
    BatchRun::Outcome outcome = BatchRun::Outcome::Completed;
    QString output;
};

// The command line's batch, driven in this process: a stop is requested from the `stopFrom`th yield
// on (never when 0). `letRenameThrough` lets a file whose content is in place take its new name
// before the run stops, as the program does. `atYield` runs at every yield, as if another program
// acted right then.
InProcessRun runInProcess(ConsoleBatch::Mode mode, const QStringList& paths, int stopFrom, bool letRenameThrough,
                          const std::function<void()>& atYield = {})
{
    FILE* out = std::tmpfile();
    InProcessRun result;
    {
        clsBinaryEncryptor cipher;
        ConsoleOutput output(out, out);
        ConsoleBatch batch(mode, true, QStringLiteral("secret"), cipher, output);
        for (const QString& path : paths) {
            batch.addRow(path);
        }
        int yields = 0;
        StopRequestYielder yielder([&] {
            if (atYield) {
                atYield();
            }
            return ++yields >= stopFrom && stopFrom > 0;
        });
        batch.setRenameBeforeStopping(letRenameThrough);
        cipher.setYielder(&yielder);
        BatchRun run(batch, batch, yielder, cipher);
        result.outcome = run.start();
    }
    result.output = drain(out);
    return result;
}

} // namespace

Q_DECLARE_METATYPE(RowOutcome::Kind)

class TestConsoleBatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void lineForEveryOutcome_data();
    void lineForEveryOutcome();
    void aStopLetsTheFileInHandTakeItsNewName_data();
    void aStopLetsTheFileInHandTakeItsNewName();
    void aFailureAtTheCommitNamesItsFile();

private:
    QString pathOf(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestConsoleBatch::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestConsoleBatch::lineForEveryOutcome_data()
{
    QTest::addColumn<RowOutcome::Kind>("kind");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("failed");
    using Kind = RowOutcome::Kind;
    const QString kept = QStringLiteral("Done Encrypting. Name kept: it cannot be hidden.");
    QTest::newRow("done") << Kind::Done << BatchRun::DoneEncrypting << QString() << "/f/a.txt: Done Encrypting."
                          << false;
    QTest::newRow("renamed") << Kind::Done << BatchRun::DoneDecrypting << QStringLiteral("/f/a.txt")
                             << "/f/a.txt: Done Decrypting. New name: a.txt" << false;
    QTest::newRow("name kept") << Kind::NameKept << kept << QString() << "/f/a.txt: " + kept << false;
    QTest::newRow("refused") << Kind::Refused << QStringLiteral("This file is not encrypted.") << QString()
                             << "/f/a.txt: This file is not encrypted." << true;
    const QString failure = QStringLiteral("Error occured while encrypting this file: The file is empty.");
    QTest::newRow("failed") << Kind::Failed << failure << QString() << "/f/a.txt: " + failure << true;
    // A file the run abandoned says so, whatever its row showed last.
    QTest::newRow("stopped") << Kind::Stopped << QString() << QString()
                             << "/f/a.txt: Stopped; the file was left as it was." << true;
}

void TestConsoleBatch::lineForEveryOutcome()
{
    // A file with its new content is a result (stdout, left out by -q); the others are failures
    // (stderr, after the program's name, also with -q).
    QFETCH(RowOutcome::Kind, kind);
    QFETCH(QString, status);
    QFETCH(QString, newPath);
    QFETCH(QString, line);
    QFETCH(bool, failed);
    for (const bool quiet : {false, true}) {
        FILE* out = std::tmpfile();
        FILE* err = std::tmpfile();
        ConsoleOutput output(out, err);
        output.setQuiet(quiet);
        clsBinaryEncryptor cipher;
        ConsoleBatch batch(ConsoleBatch::Mode::Encrypt, false, QString(), cipher, output);
        batch.addRow(QStringLiteral("/f/a.txt"));
        const RowStart start{0, 1, QStringLiteral("/f/a.txt")};
        batch.rowComing(start);
        batch.rowStarted(start);
        QCOMPARE(batch.currentPath(), QStringLiteral("/f/a.txt"));
        // Progress and the done text before a rename print nothing away from a terminal.
        batch.rowProgress(RowProgress{0, RowProgress::Stage::Encrypting, 50, QStringLiteral("Encrypting..50%")});
        batch.rowProgress(RowProgress{0, RowProgress::Stage::Written, 100, BatchRun::DoneEncrypting});
        batch.rowFinished(RowOutcome{0, QStringLiteral("/f/a.txt"), newPath, kind, status, QString()});
        batch.runFinished(BatchSink::RunEnd::Completed);
        QCOMPARE(batch.failedRows(), failed ? 1 : 0);
        const QString printed = drain(out);
        const QString errors = drain(err);
        if (failed) {
            QCOMPARE(printed, QString());
            QCOMPARE(errors, "quorrix-cli: " + line + u'\n');
        } else {
            QCOMPARE(printed, quiet ? QString() : line + u'\n');
            QCOMPARE(errors, QString());
        }
    }
}

void TestConsoleBatch::aStopLetsTheFileInHandTakeItsNewName_data()
{
    QTest::addColumn<bool>("decrypting");
    QTest::addColumn<bool>("letRenameThrough");
    QTest::newRow("encrypt") << false << true;
    QTest::newRow("decrypt") << true << true;
    QTest::newRow("encrypt, a yield that always stops") << false << false;
    QTest::newRow("decrypt, a yield that always stops") << true << false;
}

void TestConsoleBatch::aStopLetsTheFileInHandTakeItsNewName()
{
    // Files under 500 bytes: the run yields once before each row and once before each rename, so
    // a stop asked for from the second yield on comes, when encrypting, once the first file's
    // content is rewritten and only its rename is left. Decrypting a hidden name yields after the
    // header and password check, before anything is written, so the first file is left as it was.
    QFETCH(bool, decrypting);
    QFETCH(bool, letRenameThrough);
    const QString first = QStringLiteral("first.txt");
    const QString second = QStringLiteral("second.txt");
    writeAll(pathOf(first), "first");
    writeAll(pathOf(second), "second");
    QStringList paths{pathOf(first), pathOf(second)};
    if (decrypting) {
        QCOMPARE(runInProcess(ConsoleBatch::Mode::Encrypt, paths, 0, true).outcome, BatchRun::Outcome::Completed);
        paths = QStringList{pathOf(hiddenName(first)), pathOf(hiddenName(second))};
    }
    const QStringList before = filesIn(m_dir->path());
    const QByteArray secondBefore = readAll(paths.at(1));

    const InProcessRun result = runInProcess(decrypting ? ConsoleBatch::Mode::Decrypt : ConsoleBatch::Mode::Encrypt,
                                             paths, 2, letRenameThrough);
    QCOMPARE(result.outcome, BatchRun::Outcome::Closed);
    const QString encrypted = letRenameThrough ? ": Done Encrypting. New name: " + hiddenName(first) + "\n"
                                               : QStringLiteral(": Done Encrypting.\n");
    QCOMPARE(result.output, decrypting ? "quorrix-cli: " + paths.at(0) + ": Stopped; the file was left as it was.\n"
                                       : paths.at(0) + encrypted);
    // The second file was not touched either way.
    QCOMPARE(readAll(paths.at(1)), secondBefore);
    if (decrypting) {
        QCOMPARE(filesIn(m_dir->path()), before);
        QVERIFY(readAll(paths.at(0)).startsWith("ENC"));
        return;
    }

    const QString firstNow = hiddenName(first);
    QStringList expected = before;
    if (letRenameThrough) {
        expected.replace(expected.indexOf(PathText::GetFileName(paths.at(0))), firstNow);
    }
    expected.sort();
    QCOMPARE(filesIn(m_dir->path()), expected);
    QVERIFY(readAll(pathOf(letRenameThrough ? firstNow : PathText::GetFileName(paths.at(0)))).startsWith("ENC"));
}

void TestConsoleBatch::aFailureAtTheCommitNamesItsFile()
{
    // a.txt's new content waits for its group's commit while b.txt is written; another program
    // locks it meanwhile, so a.txt keeps its name. The failure's line names a.txt, not the file in
    // hand at the commit, and follows a.txt's own line.
    const QStringList paths = {pathOf(QStringLiteral("a.txt")), pathOf(QStringLiteral("b.txt"))};
    for (const QString& path : paths) {
        writeAll(path, "text");
    }
    int holder = -1;
    const auto release = qScopeGuard([&] {
        if (holder >= 0) {
            ::close(holder);
        }
    });
    const InProcessRun result = runInProcess(ConsoleBatch::Mode::Encrypt, paths, 0, true, [&] {
        for (const QString& name : QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden)) {
            if (holder < 0 && name.startsWith(QStringLiteral(".a.txt")) && TemporaryName::isTemporaryName(name)) {
                holder = ::open(QFile::encodeName(pathOf(name)).constData(), O_RDONLY | O_CLOEXEC);
                ::flock(holder, LOCK_EX | LOCK_NB);
            }
        }
    });

    QVERIFY(holder >= 0);
    QCOMPARE(result.outcome, BatchRun::Outcome::Completed);
    QCOMPARE(result.output, paths[0] + QStringLiteral(": Done Encrypting.\n") + QStringLiteral("quorrix-cli: ") +
                                paths[0] + QStringLiteral(": ") + BatchFiles::InUse +
                                QStringLiteral(" (in Fenloq2021/08/31.Form1.PushButton2_Click at line 176)\n") +
                                paths[1] + QStringLiteral(": Done Encrypting. New name: ") +
                                hiddenName(QStringLiteral("b.txt")) + u'\n');
}

QTEST_GUILESS_MAIN(TestConsoleBatch)
#include "tst_consolebatch.moc"
