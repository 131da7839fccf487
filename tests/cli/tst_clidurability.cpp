// The calls that make a run's files durable, as the kernel saw them: the built quorrix-cli runs a
// grouped encryption and decryption under strace, and the trace must show every file's new content
// made durable before the file takes its name, and every folder synced after the names moved into
// it. The file-call seam's recorder records these calls without performing them; only a trace of
// the real program shows that the real ones are made.

#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

QString cliProgram()
{
    QString folder = qEnvironmentVariable("QUORRIX_BIN_DIR");
    if (folder.isEmpty()) {
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    }
    return folder + QStringLiteral("/quorrix-cli");
}

// The calls traced: what writes a file, makes it or a folder durable, or moves a name.
const QString TracedCalls = QStringLiteral("trace=openat,write,pwrite64,writev,pwritev,pwritev2,fsync,fdatasync,"
                                           "syncfs,rename,renameat,renameat2,link,linkat");

struct Traced
{
    int exitCode = -1;
    QString errors;
};

// Runs strace with these arguments in a session of its own (no terminal to ask on); LeakSanitizer
// can't stop the world of a traced process, so a sanitizer build leaves leaks to the other tests.
Traced runStrace(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QUORRIX_PASSWORD"));
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (sanitizer.isEmpty() ? QString() : sanitizer + u':') + QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { ::setsid(); });
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("strace"), arguments);
    Traced result;
    if (!process.waitForStarted(10000)) {
        result.errors = QStringLiteral("strace could not be started: ") + process.errorString();
        return result;
    }
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        result.errors = QStringLiteral("strace did not finish");
        return result;
    }
    result.exitCode = process.exitCode();
    result.errors = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return result;
}

// One finished call of the trace: its name, its arguments as strace printed them (-y: a descriptor
// with its path, "5</tmp/x>"), its answer and the path of a descriptor it answered, and the lines
// where it was entered and where it returned (the same line unless another thread's calls came
// between).
struct Call
{
    QString name;
    QString arguments;
    qint64 result = -1;
    QString resultPath;
    int entered = 0;
    int returned = 0;
};

// Reads the output of strace -f -y, joining the halves of a call that another thread's calls cut
// ("<unfinished ...>" and "<... NAME resumed>"). Calls that did not return are left out.
std::vector<Call> readTrace(const QString& path)
{
    static const QRegularExpression line(QStringLiteral("^(\\d+)\\s+(.*)$"));
    static const QRegularExpression resumed(QStringLiteral("^<\\.\\.\\. \\w+ resumed>(.*)$"));
    static const QRegularExpression call(QStringLiteral("^(\\w+)\\((.*)\\)\\s+=\\s+(-?\\d+)(?:<(.*)>)?"));
    const QString unfinished = QStringLiteral(" <unfinished ...>");
    struct Started
    {
        QString text;
        int line = 0;
    };
    QHash<QString, Started> pending;
    std::vector<Call> calls;
    const QStringList lines = QString::fromUtf8(readAll(path)).split(u'\n');
    for (int number = 0; number < lines.size(); ++number) {
        const QRegularExpressionMatch parts = line.match(lines[number]);
        if (!parts.hasMatch()) {
            continue;
        }
        const QString thread = parts.captured(1);
        QString text = parts.captured(2);
        int entered = number;
        if (text.endsWith(unfinished)) {
            pending.insert(thread, Started{text.chopped(unfinished.size()), number});
            continue;
        }
        if (const QRegularExpressionMatch rest = resumed.match(text); rest.hasMatch()) {
            const Started started = pending.take(thread);
            text = started.text + rest.captured(1);
            entered = started.line;
        }
        const QRegularExpressionMatch parsed = call.match(text);
        if (parsed.hasMatch()) {
            calls.push_back(Call{parsed.captured(1), parsed.captured(2), parsed.captured(3).toLongLong(),
                                 parsed.captured(4), entered, number});
        }
    }
    return calls;
}

// The paths of the descriptors among the arguments, in order ("AT_FDCWD</home/ann>" too).
QStringList descriptorPaths(const QString& arguments)
{
    static const QRegularExpression descriptor(QStringLiteral("(?:\\b\\d+|AT_FDCWD)<([^>]*)>"));
    QStringList paths;
    for (const QRegularExpressionMatch& match : descriptor.globalMatch(arguments)) {
        paths << match.captured(1);
    }
    return paths;
}

// The quoted names among the arguments, in order.
QStringList quotedNames(const QString& arguments)
{
    static const QRegularExpression quoted(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    QStringList names;
    for (const QRegularExpressionMatch& match : quoted.globalMatch(arguments)) {
        names << match.captured(1);
    }
    return names;
}

// A name that moved: from and to as whole paths.
struct Move
{
    QString from;
    QString to;
    const Call* call = nullptr;
};

std::optional<Move> moveOf(const Call& call)
{
    const QStringList names = quotedNames(call.arguments);
    if (names.size() != 2) {
        return std::nullopt;
    }
    QStringList folders = descriptorPaths(call.arguments);
    if (call.name == u"rename" || call.name == u"link") {
        folders = {QString(), QString()};
    }
    if (folders.size() != 2) {
        return std::nullopt;
    }
    const auto whole = [](const QString& folder, const QString& name) {
        return name.startsWith(u'/') ? name : folder + u'/' + name;
    };
    return Move{whole(folders[0], names[0]), whole(folders[1], names[1]), &call};
}

bool within(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root + u'/');
}

// Every breach of the order of durable calls in the trace of a run on files below `root`: a file
// created there that took a name before a sync after its last write had returned (an fsync of the
// file, or a syncfs of the file system the run's files lie on), and a name moved into a folder
// that was not fsynced after it. `replaced` counts the files created there that took a name.
QStringList durabilityBreaches(const std::vector<Call>& calls, const QString& root, int& replaced)
{
    static const QStringList writes{QStringLiteral("write"), QStringLiteral("pwrite64"), QStringLiteral("writev"),
                                    QStringLiteral("pwritev"), QStringLiteral("pwritev2")};
    static const QStringList moves{QStringLiteral("rename"), QStringLiteral("renameat"), QStringLiteral("renameat2"),
                                   QStringLiteral("link"), QStringLiteral("linkat")};
    QHash<QString, int> lastWrite;
    std::vector<const Call*> fileSyncs;
    std::vector<const Call*> systemSyncs;
    std::vector<Move> moved;
    QSet<QString> created;
    QStringList breaches;
    for (const Call& call : calls) {
        if (call.result < 0) {
            continue;
        }
        const QString first = descriptorPaths(call.arguments).value(0);
        if (call.name == u"openat" && call.arguments.contains(QStringLiteral("O_CREAT")) &&
            within(call.resultPath, root)) {
            created.insert(call.resultPath);
        } else if (writes.contains(call.name) && call.result > 0) {
            lastWrite[first] = call.returned;
        } else if (call.name == u"fsync" || call.name == u"fdatasync") {
            fileSyncs.push_back(&call);
        } else if (call.name == u"syncfs") {
            systemSyncs.push_back(&call);
        } else if (moves.contains(call.name)) {
            if (const std::optional<Move> move = moveOf(call)) {
                moved.push_back(*move);
            } else {
                breaches << QStringLiteral("a move this test can't read: ") + call.name + u'(' + call.arguments + u')';
            }
        }
    }
    replaced = 0;
    for (const Move& move : moved) {
        if (!within(move.to, root)) {
            continue;
        }
        if (created.contains(move.from)) {
            ++replaced;
            const int written = lastWrite.value(move.from, -1);
            const auto coversContent = [&](const Call* sync, bool wholeFileSystem) {
                const QString synced = descriptorPaths(sync->arguments).value(0);
                return (wholeFileSystem ? within(synced, root) : synced == move.from) && sync->entered > written &&
                       sync->returned < move.call->entered;
            };
            const bool durable = std::any_of(fileSyncs.begin(), fileSyncs.end(),
                                             [&](const Call* sync) { return coversContent(sync, false); }) ||
                                 std::any_of(systemSyncs.begin(), systemSyncs.end(),
                                             [&](const Call* sync) { return coversContent(sync, true); });
            if (!durable) {
                breaches << move.from + QStringLiteral(" took the name ") + move.to +
                                QStringLiteral(" before its content was made durable");
            }
        }
        const QString folder = QFileInfo(move.to).path();
        const bool folderSynced = std::any_of(fileSyncs.begin(), fileSyncs.end(), [&](const Call* sync) {
            return descriptorPaths(sync->arguments).value(0) == folder && sync->entered > move.call->returned;
        });
        if (!folderSynced) {
            breaches << QStringLiteral("the folder ") + folder + QStringLiteral(" was not synced after ") + move.from +
                            QStringLiteral(" became ") + move.to;
        }
    }
    return breaches;
}

} // namespace

class TestCliDurability : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void groupedRunSyncsBeforeEachRename_data();
    void groupedRunSyncsBeforeEachRename();

private:
    // Why strace can't watch a program here (ptrace refused); empty when it can.
    QString m_ptraceRefused;
};

void TestCliDurability::initTestCase()
{
    const Traced probe = runStrace({QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                    QStringLiteral("--"), QStringLiteral("/bin/true")});
    if (probe.exitCode == 0) {
        return;
    }
    // CI runs as root on a machine where ptrace works; a container may forbid it.
    QVERIFY2(probe.errors.contains(QStringLiteral("ptrace")) &&
                 probe.errors.contains(QStringLiteral("Operation not permitted")),
             qPrintable(QStringLiteral("strace does not run (scripts/setup.sh installs it): ") + probe.errors));
    m_ptraceRefused = probe.errors.trimmed();
}

void TestCliDurability::groupedRunSyncsBeforeEachRename_data()
{
    QTest::addColumn<QStringList>("encrypt");
    // Each encryption renames every file twice: its new content onto its name, then the name to
    // its new one.
    QTest::newRow("strong") << QStringList{QStringLiteral("encrypt")};
    QTest::newRow("classic, names hidden")
        << QStringList{QStringLiteral("--classic"), QStringLiteral("--names"), QStringLiteral("encrypt")};
}

void TestCliDurability::groupedRunSyncsBeforeEachRename()
{
    if (!m_ptraceRefused.isEmpty()) {
        QSKIP(qPrintable(QStringLiteral("ptrace is refused here, so no trace of the real calls can be taken: ") +
                         m_ptraceRefused));
    }
    QFETCH(QStringList, encrypt);
    QTemporaryDir files;
    QTemporaryDir outside;
    QVERIFY(files.isValid() && outside.isValid());
    // The trace shows paths as the kernel resolves them.
    const QString root = QDir(files.path()).canonicalPath();
    // Small files in two folders: they are written first and committed together.
    const QStringList names{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("sub/c.txt"),
                            QStringLiteral("sub/d.txt")};
    for (int i = 0; i < names.size(); ++i) {
        writeAll(root + u'/' + names[i], plainBytes(100 + i, quint32(i)));
    }
    const QString passwordFile = outside.filePath(QStringLiteral("password"));
    writeAll(passwordFile, "correct horse battery staple\n");

    for (const QStringList& command : {encrypt, QStringList{QStringLiteral("decrypt")}}) {
        const QString trace = outside.filePath(QStringLiteral("trace"));
        const Traced run = runStrace(QStringList{QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-s"),
                                                 QStringLiteral("0"), QStringLiteral("-o"), trace, QStringLiteral("-e"),
                                                 TracedCalls, QStringLiteral("--"), cliProgram(), QStringLiteral("-q"),
                                                 QStringLiteral("--password-file"), passwordFile} +
                                     command + QStringList{root});
        QVERIFY2(run.exitCode == 0, qPrintable(command.join(u' ') + QStringLiteral(": ") + run.errors));
        int replaced = 0;
        const QStringList breaches = durabilityBreaches(readTrace(trace), root, replaced);
        QVERIFY2(breaches.isEmpty(), qPrintable(command.join(u' ') + QStringLiteral(":\n") + breaches.join(u'\n')));
        QCOMPARE(replaced, names.size());
    }
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(readAll(root + u'/' + names[i]), plainBytes(100 + i, quint32(i)));
    }
}

QTEST_GUILESS_MAIN(TestCliDurability)

#include "tst_clidurability.moc"
