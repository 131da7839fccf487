// The real window, offscreen, against references timed in the same invocation:
//
//   1. a batch run over many small files with names hidden (Option4, PushButton2), against
//      quorrix-cli encrypt --names over a fresh copy of the same tree and cp -r of the tree; the
//      window and the command line take turns at going first, and their CPU times are shown
//      beside the wall-clock times (the difference is waiting for the disk);
//   2. appending many rows to the shown list, one by one (AddFileRow) and at once (addFileRows);
//   3. the longest pause between two event-processing passes during a run over one big file,
//      and the run's speed;
//   4. walking a tree into the list through "Add All File(s) In Folder" (PushButton3, extension
//      "*"), against find with a stat per file and against the folder expansion alone, and the
//      longest pause meanwhile.
//
//     bench_window [--only N] [--files N] [--file-size BYTES] [--rows N] [--big-size BYTES]
//                  [--walk-files N] [--walk-folders M] [--runs R] [--batch-runs R] [--dir FOLDER]
//
// Defaults: 10,000 files of 4 KiB, 2 batch runs each, 100,000 rows, 1 GiB, 100,000 files in 1,000
// folders walked 3 times. Sizes accept a K, M or G suffix (binary units). The work goes to a new
// folder under FOLDER (the system's temporary folder by default), removed at the end. Figures are
// printed, never asserted. A pause is measured with a timer that asks to fire every 2 ms: the
// longest gap between two of its callbacks, counting from the click to the first one and from the
// last one to the end of the work (the "Done." box, which runs an event loop of its own), is the
// longest time the window could not answer.

#include "app/form1.h"
#include "common/dialogservice.h"
#include "common/errorreport.h"
#include "common/errorreporter.h"
#include "common/settingsstore.h"
#include "common/yielder.h"
#include "filelist/filelistmodel.h"
#include "intake/addfolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const QString Password = QStringLiteral("bench password");
constexpr qint64 PauseTargetMs = 50;

struct Settings
{
    int only = 0;
    int files = 10000;
    qint64 fileSize = 4096;
    int rows = 100000;
    qint64 bigSize = qint64(1) << 30;
    int walkFiles = 100000;
    int walkFolders = 1000;
    int runs = 3;
    int batchRuns = 2;
    QString dir = QDir::tempPath();
};

// Answers every box with its default button and records what was shown; the input box and the
// folder chooser give the scripted answers.
class AutoDialogService final : public DialogService
{
public:
    Answer messageBox(const QString& text, const QString& caption, Buttons, Icon, Answer defaultButton) override
    {
        if (onMessageBox) {
            onMessageBox(text);
        }
        messages << text;
        if (caption == ErrorReport::Caption) {
            ++errorReports;
            if (errorReports <= 5) {
                std::fprintf(stderr, "error report: %s\n", qPrintable(QString(text).replace(u'\r', u' ')));
            }
        }
        return defaultButton;
    }
    QString inputBox(const QString&, const QString&, const QString&) override { return inputAnswer; }
    OpenFileResult showOpen(const OpenFileRequest&) override { return {}; }
    QString browseForFolder(const QString&, const QString&) override { return folderAnswer; }
    bool openFolder(const QString&) override { return true; }
    bool openUrl(const QString&) override { return true; }
    // Never 7 in a hundred: the home page is not opened at start-up.
    double randomDraw() override { return 0.5; }

    QString inputAnswer = QStringLiteral("*");
    QString folderAnswer;
    std::function<void(const QString&)> onMessageBox;
    QStringList messages;
    int errorReports = 0;
};

class CountingReporter final : public ErrorReporter
{
public:
    void ReportError(const QString&, int, const QString&) override { ++reports; }
    int reports = 0;
};

// Settings in memory that chose the classic format, which the run is measured in against the
// command line.
SettingsStore& classicProfile(MemorySettingsStore& settings)
{
    settings.WriteSetting(SettingsStore::Format, SettingsStore::FormatClassic);
    return settings;
}

// A window on an empty program folder with settings in memory, shown offscreen.
struct Window
{
    explicit Window(const QString& programFolder)
        : form(dialogs, classicProfile(settings), programFolder)
    {
        form.show();
        QCoreApplication::processEvents();
    }

    template <typename T>
    T* control(const char* name)
    {
        T* widget = form.findChild<T*>(QString::fromLatin1(name));
        if (!widget) {
            qFatal("no control %s", name);
        }
        return widget;
    }

    AutoDialogService dialogs;
    MemorySettingsStore settings;
    Form1 form;
};

// Records the longest gap between two callbacks of a fast timer while the work runs.
class PauseMeter
{
public:
    PauseMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { mark(); });
    }

    void start()
    {
        m_running = true;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop()
    {
        if (m_running) {
            mark();
            m_running = false;
            m_timer.stop();
        }
    }

    double maxMs() const { return m_longestNs[0] / 1e6; }
    // The three longest gaps, longest first.
    QString longestMs() const
    {
        return QStringLiteral("%1, %2, %3 ms")
            .arg(m_longestNs[0] / 1e6, 0, 'f', 1)
            .arg(m_longestNs[1] / 1e6, 0, 'f', 1)
            .arg(m_longestNs[2] / 1e6, 0, 'f', 1);
    }
    qint64 ticks() const { return m_ticks; }
    qint64 over() const { return m_over; }

private:
    void mark()
    {
        if (!m_running) {
            return;
        }
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 gap = now - m_last;
        if (gap > m_longestNs[2]) {
            m_longestNs[2] = gap;
            std::sort(m_longestNs.begin(), m_longestNs.end(), std::greater<>());
        }
        if (gap > PauseTargetMs * 1000000) {
            ++m_over;
        }
        ++m_ticks;
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_running = false;
    qint64 m_last = 0;
    std::array<qint64, 3> m_longestNs{};
    qint64 m_ticks = 0;
    qint64 m_over = 0;
};

qint64 parseSize(const char* text)
{
    char* end = nullptr;
    double value = std::strtod(text, &end);
    switch (end ? *end : 0) {
    case 'k':
    case 'K':
        value *= 1024;
        break;
    case 'm':
    case 'M':
        value *= 1024 * 1024;
        break;
    case 'g':
    case 'G':
        value *= 1024.0 * 1024 * 1024;
        break;
    default:
        break;
    }
    return static_cast<qint64>(value);
}

QString binFolder()
{
    return QCoreApplication::applicationDirPath();
}

// Fills a buffer with bytes that do not start with the encrypted file's mark.
QByteArray pattern(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    if (size > 0) {
        bytes[0] = 'p';
    }
    return bytes;
}

bool writeWhole(const QByteArray& path, const char* data, qint64 size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(path.constData());
        return false;
    }
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(std::min<qint64>(size - done, 1 << 20)));
        if (n <= 0) {
            std::perror(path.constData());
            ::close(fd);
            return false;
        }
        done += n;
    }
    return ::close(fd) == 0;
}

// Files of the given size in folders of at most 1,000 each; their paths in order.
QStringList makeFlatTree(const QString& root, int count, qint64 size)
{
    QStringList paths;
    const QByteArray contents = pattern(size, 7);
    for (int i = 0; i < count; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i / 1000, 3, 10, QLatin1Char('0'));
        if (i % 1000 == 0) {
            QDir().mkpath(folder);
        }
        const QString path = folder + QStringLiteral("/file%1.dat").arg(i, 6, 10, QLatin1Char('0'));
        if (!writeWhole(QFile::encodeName(path), contents.constData(), size)) {
            return {};
        }
        paths << path;
    }
    return paths;
}

// Folder 0 is the root; folder i hangs under folder (i - 1) / 10, so 1,000 folders make a tree
// four levels deep. Empty files are dealt out round-robin.
bool makeWalkTree(const QString& root, int folderCount, int fileCount)
{
    std::vector<QByteArray> folders;
    folders.push_back(QFile::encodeName(root));
    for (int i = 1; i < folderCount; ++i) {
        const QByteArray path = folders[size_t((i - 1) / 10)] + "/d" + QByteArray::number(i);
        if (::mkdir(path.constData(), 0755) != 0) {
            std::perror(path.constData());
            return false;
        }
        folders.push_back(path);
    }
    for (int i = 0; i < fileCount; ++i) {
        const QByteArray path = folders[size_t(i % folderCount)] + "/f" + QByteArray::number(i) + ".txt";
        if (!writeWhole(path, "", 0)) {
            return false;
        }
    }
    return true;
}

int countHidden(const QString& root)
{
    int hidden = 0;
    for (const QString& folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString& name : QDir(root + u'/' + folder).entryList(QDir::Files)) {
            if (name.endsWith(QLatin1String("_enc"))) {
                ++hidden;
            }
        }
    }
    return hidden;
}

struct ChildRun
{
    double seconds = 0;
    int exitCode = -1;
    QByteArray errors;
};

ChildRun runChild(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    ChildRun run;
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errors = process.readAllStandardError().left(2000);
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

double cpuSeconds(int who)
{
    rusage usage = {};
    ::getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct BatchTimes
{
    double seconds = 0;
    double cpu = 0;
};

// The window's batch run over the given files, names hidden: rows through addFileRows, then a
// click on the start button.
BatchTimes runWindowBatch(const QString& programFolder, const QStringList& paths, QString& summary)
{
    Window window(programFolder);
    window.form.fileList().addFileRows(paths);
    window.control<QRadioButton>("Option4")->setChecked(true);
    window.control<QLineEdit>("Text1")->setText(Password);
    QCoreApplication::processEvents();
    BatchTimes times;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer clock;
    clock.start();
    window.control<QPushButton>("PushButton2")->click();
    times.seconds = clock.nsecsElapsed() / 1e9;
    times.cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    int done = 0;
    for (int row = 0; row < window.form.fileList().count(); ++row) {
        done += window.form.fileList().progress(row) == QLatin1String("Done Encrypting.") ? 1 : 0;
    }
    summary = QStringLiteral("%1 rows done, \"Done.\" %2, %3 error reports")
                  .arg(done)
                  .arg(window.dialogs.messages.contains(QStringLiteral("Done.")) ? QStringLiteral("shown")
                                                                                 : QStringLiteral("NOT shown"))
                  .arg(window.dialogs.errorReports);
    return times;
}

// 1. A batch run over small files with names hidden: the window, the command line, cp -r. Every
// run works on its own fresh copy of one tree; the window and the command line take turns at going
// first, since each leaves the file system with freshly freed inodes that the next one's file
// creations must skip.
void benchBatch(const Settings& s, const QString& work)
{
    std::printf("\n[1] batch run: %d files of %lld bytes, names hidden (%d runs each, taking turns)\n", s.files,
                static_cast<long long>(s.fileSize), s.batchRuns);
    const QString source = work + QStringLiteral("/batch-source");
    const QStringList sourcePaths = makeFlatTree(source, s.files, s.fileSize);
    if (sourcePaths.size() != s.files) {
        std::printf("    could not make the tree\n");
        return;
    }
    const QString cli = binFolder() + QStringLiteral("/quorrix-cli");
    QProcess help;
    help.start(cli, {QStringLiteral("--help")});
    help.waitForFinished(-1);
    const QByteArray helpText = help.readAllStandardOutput();
    const bool hasNames = helpText.contains("--names");
    // The window runs the classic format here; a build that writes the strong one by default is told.
    const bool hasClassic = helpText.contains("--classic");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORRIX_PASSWORD"), Password);
    const auto pathsIn = [&](const QString& copy) {
        QStringList paths;
        for (const QString& path : sourcePaths) {
            paths << copy + path.mid(source.size());
        }
        return paths;
    };

    std::vector<BatchTimes> windowRuns;
    std::vector<BatchTimes> cliRuns;
    std::vector<double> cpRuns;
    bool byFolder = false;
    for (int run = 0; run < s.batchRuns; ++run) {
        const QString windowCopy = work + QStringLiteral("/batch-window-%1").arg(run);
        const QString cliCopy = work + QStringLiteral("/batch-cli-%1").arg(run);
        ::sync();
        cpRuns.push_back(runChild(QStringLiteral("cp"), {QStringLiteral("-r"), source, cliCopy}).seconds);
        runChild(QStringLiteral("cp"), {QStringLiteral("-r"), source, windowCopy});
        ::sync();

        const auto runWindow = [&] {
            QString summary;
            windowRuns.push_back(
                runWindowBatch(work + QStringLiteral("/program-1-%1").arg(run), pathsIn(windowCopy), summary));
            ::sync();
            std::printf("    run %d window %8.2f s  %9.0f files/s  cpu %6.2f s  (%s, %d names hidden)\n", run + 1,
                        windowRuns.back().seconds, s.files / windowRuns.back().seconds, windowRuns.back().cpu,
                        qPrintable(summary), countHidden(windowCopy));
        };
        const auto runCli = [&] {
            QStringList arguments{QStringLiteral("encrypt")};
            if (hasNames) {
                arguments << QStringLiteral("--names");
            }
            if (hasClassic) {
                arguments << QStringLiteral("--classic");
            }
            arguments << QStringLiteral("--");
            // The files one by one, as the window's rows name them; the folder when they would not
            // fit on a command line.
            const QStringList paths = pathsIn(cliCopy);
            byFolder = paths.join(u' ').size() > 1000000;
            arguments << (byFolder ? QStringList{cliCopy} : paths);
            const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
            const ChildRun line = runChild(cli, arguments, environment);
            cliRuns.push_back({line.seconds, cpuSeconds(RUSAGE_CHILDREN) - cpuBefore});
            ::sync();
            std::printf("    run %d cli    %8.2f s  %9.0f files/s  cpu %6.2f s  (exit %d, %d names hidden)\n", run + 1,
                        line.seconds, s.files / line.seconds, cliRuns.back().cpu, line.exitCode, countHidden(cliCopy));
            if (line.exitCode != 0 && !line.errors.isEmpty()) {
                std::printf("    cli said: %s\n", line.errors.constData());
            }
        };
        if (run % 2 == 0) {
            runCli();
            runWindow();
        } else {
            runWindow();
            runCli();
        }
        QDir(windowCopy).removeRecursively();
        QDir(cliCopy).removeRecursively();
    }

    const auto mean = [](const std::vector<BatchTimes>& runs, double BatchTimes::*field) {
        double sum = 0;
        for (const BatchTimes& t : runs) {
            sum += t.*field;
        }
        return sum / std::max<size_t>(1, runs.size());
    };
    const double windowSeconds = mean(windowRuns, &BatchTimes::seconds);
    const double cliSeconds = mean(cliRuns, &BatchTimes::seconds);
    double cpSeconds = 0;
    for (const double t : cpRuns) {
        cpSeconds += t / cpRuns.size();
    }
    std::printf("    mean window %8.2f s  %9.0f files/s  cpu %6.2f s\n", windowSeconds, s.files / windowSeconds,
                mean(windowRuns, &BatchTimes::cpu));
    std::printf("    mean cli    %8.2f s  %9.0f files/s  cpu %6.2f s  (%s%s)\n", cliSeconds, s.files / cliSeconds,
                mean(cliRuns, &BatchTimes::cpu), byFolder ? "given the folder" : "given every file",
                hasNames ? ", --names" : "; this quorrix-cli has no --names: contents only");
    std::printf("    mean cp -r  %8.2f s  %9.0f files/s\n", cpSeconds, s.files / cpSeconds);
    const double ratio = windowSeconds / cliSeconds;
    std::printf("    window/cli %.2f (target <= 1.2: %s)   cli/cp %.1f\n", ratio, verdict(ratio <= 1.2),
                cliSeconds / cpSeconds);
    QDir(source).removeRecursively();
}

// 2. Appending rows to the shown list.
void benchRows(const Settings& s, const QString& work)
{
    std::printf("\n[2] appending %d rows to the shown list\n", s.rows);
    QStringList paths;
    paths.reserve(s.rows);
    for (int i = 0; i < s.rows; ++i) {
        paths << QStringLiteral("/home/user/documents/folder%1/file%2.txt").arg(i / 100).arg(i);
    }

    QElapsedTimer clock;
    clock.start();
    QStringList plain;
    for (const QString& path : paths) {
        plain.append(path);
    }
    const double plainSeconds = clock.nsecsElapsed() / 1e9;

    Window window(work + QStringLiteral("/program-2"));
    FileListModel& list = window.form.fileList();
    // Until the window has laid out and painted the new rows.
    const auto settle = [&] {
        QCoreApplication::processEvents();
        window.form.repaint();
    };

    clock.restart();
    for (const QString& path : paths) {
        list.AddFileRow(path);
    }
    settle();
    const double oneByOne = clock.nsecsElapsed() / 1e9;
    const int countOne = list.count();

    list.clear();
    settle();
    clock.restart();
    list.addFileRows(paths);
    settle();
    const double atOnce = clock.nsecsElapsed() / 1e9;
    const int countAll = list.count();

    std::printf("    AddFileRow one by one  %8.3f s  (%d rows; target < 1 s: %s)\n", oneByOne, countOne,
                verdict(oneByOne < 1.0));
    std::printf("    addFileRows at once    %8.3f s  (%d rows; target < 1 s: %s)\n", atOnce, countAll,
                verdict(atOnce < 1.0));
    std::printf("    QStringList append     %8.3f s  (reference; one by one / reference %.0f)\n", plainSeconds,
                oneByOne / std::max(plainSeconds, 1e-9));
}

// 3. The longest pause during a run over one big file.
void benchBigFile(const Settings& s, const QString& work)
{
    std::printf("\n[3] batch run over one file of %lld bytes: the window's longest pause\n",
                static_cast<long long>(s.bigSize));
    const QString path = work + QStringLiteral("/big.dat");
    {
        const QByteArray block = pattern(qint64(1) << 20, 11);
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        qint64 left = s.bigSize;
        while (fd >= 0 && left > 0) {
            const qint64 n = std::min<qint64>(left, block.size());
            if (::write(fd, block.constData(), size_t(n)) != n) {
                std::perror(name.constData());
                break;
            }
            left -= n;
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ::sync();

    Window window(work + QStringLiteral("/program-3"));
    window.form.fileList().AddFileRow(path);
    window.control<QLineEdit>("Text1")->setText(Password);
    QCoreApplication::processEvents();
    PauseMeter meter;
    // The run ends where its "Done." box would open its own event loop.
    window.dialogs.onMessageBox = [&](const QString&) { meter.stop(); };
    QElapsedTimer clock;
    clock.start();
    meter.start();
    window.control<QPushButton>("PushButton2")->click();
    meter.stop();
    const double seconds = clock.nsecsElapsed() / 1e9;
    ::sync();

    std::printf("    run        %8.2f s  %8.1f MB/s   (status \"%s\", %d error reports)\n", seconds,
                s.bigSize / 1e6 / seconds, qPrintable(window.form.fileList().progress(0)), window.dialogs.errorReports);
    std::printf("    longest pause %.1f ms (target < %lld ms: %s); %lld passes, %lld gaps over %lld ms; "
                "longest three %s\n",
                meter.maxMs(), static_cast<long long>(PauseTargetMs), verdict(meter.maxMs() < PauseTargetMs),
                static_cast<long long>(meter.ticks()), static_cast<long long>(meter.over()),
                static_cast<long long>(PauseTargetMs), qPrintable(meter.longestMs()));
    QFile::remove(path);
}

// 4. Walking a tree into the list through "Add All File(s) In Folder".
void benchWalk(const Settings& s, const QString& work)
{
    std::printf("\n[4] walking %d files in %d folders into the list (PushButton3, extension \"*\")\n", s.walkFiles,
                s.walkFolders);
    const QString root = work + QStringLiteral("/walk");
    QDir().mkpath(root);
    if (!makeWalkTree(root, s.walkFolders, s.walkFiles)) {
        std::printf("    could not make the tree\n");
        return;
    }
    ::sync();

    const QStringList findArguments{root, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-printf"),
                                    QStringLiteral("%s\n")};
    runChild(QStringLiteral("find"), findArguments); // warms the cache for both

    Window window(work + QStringLiteral("/program-4"));
    window.dialogs.folderAnswer = root;
    window.dialogs.inputAnswer = QStringLiteral("*");
    QPushButton* addAll = window.control<QPushButton>("PushButton3");

    std::vector<double> findTimes;
    std::vector<double> walkTimes;
    std::vector<double> windowTimes;
    double longestPause = 0;
    qint64 over = 0;
    int rows = 0;
    for (int run = 0; run < s.runs; ++run) {
        findTimes.push_back(runChild(QStringLiteral("find"), findArguments).seconds);

        // The folder expansion alone, without the window: what the window adds is the rest.
        {
            NoOpYielder yielder;
            CountingReporter reporter;
            int collected = 0;
            QElapsedTimer clock;
            clock.start();
            AddFolder::CollectFolderFiles(
                root, QStringLiteral("*.*"), [&](const QString&) { ++collected; }, yielder, reporter);
            walkTimes.push_back(clock.nsecsElapsed() / 1e9);
        }

        window.form.fileList().clear();
        QCoreApplication::processEvents();
        PauseMeter meter;
        QElapsedTimer clock;
        clock.start();
        meter.start();
        addAll->click();
        meter.stop();
        windowTimes.push_back(clock.nsecsElapsed() / 1e9);
        longestPause = std::max(longestPause, meter.maxMs());
        over += meter.over();
        rows = window.form.fileList().count();
    }
    const double findSeconds = median(findTimes);
    const double windowSeconds = median(windowTimes);
    std::printf("    window     %8.3f s  %9.0f files/s   (median of %d; %d rows, %d error reports)\n", windowSeconds,
                s.walkFiles / windowSeconds, s.runs, rows, window.dialogs.errorReports);
    std::printf("    find       %8.3f s  %9.0f files/s   (median of %d; find DIR -type f -printf '%%s\\n')\n",
                findSeconds, s.walkFiles / findSeconds, s.runs);
    const double walkSeconds = median(walkTimes);
    std::printf("    walk alone %8.3f s  %9.0f files/s   (median of %d; CollectFolderFiles with no window)\n",
                walkSeconds, s.walkFiles / walkSeconds, s.runs);
    const double ratio = windowSeconds / findSeconds;
    std::printf("    window/find %.2f (target <= 2: %s)   walk alone/find %.2f   window/walk alone %.2f\n", ratio,
                verdict(ratio <= 2.0), walkSeconds / findSeconds, windowSeconds / walkSeconds);
    std::printf("    longest pause %.1f ms (target < %lld ms: %s); %lld gaps over %lld ms\n", longestPause,
                static_cast<long long>(PauseTargetMs), verdict(longestPause < PauseTargetMs),
                static_cast<long long>(over), static_cast<long long>(PauseTargetMs));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);

    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h" || i + 1 >= argc) {
            std::printf(
                "bench_window [--only N] [--files N] [--file-size BYTES] [--rows N] [--big-size BYTES]\n"
                "             [--walk-files N] [--walk-folders M] [--runs R] [--batch-runs R] [--dir FOLDER]\n");
            return option == "--help" || option == "-h" ? 0 : 2;
        }
        const char* value = argv[++i];
        if (option == "--only") {
            s.only = std::atoi(value);
        } else if (option == "--files") {
            s.files = std::atoi(value);
        } else if (option == "--file-size") {
            s.fileSize = parseSize(value);
        } else if (option == "--rows") {
            s.rows = std::atoi(value);
        } else if (option == "--big-size") {
            s.bigSize = parseSize(value);
        } else if (option == "--walk-files") {
            s.walkFiles = std::atoi(value);
        } else if (option == "--walk-folders") {
            s.walkFolders = std::max(1, std::atoi(value));
        } else if (option == "--batch-runs") {
            s.batchRuns = std::max(1, std::atoi(value));
        } else if (option == "--runs") {
            s.runs = std::max(1, std::atoi(value));
        } else if (option == "--dir") {
            s.dir = QString::fromLocal8Bit(value);
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }

    QTemporaryDir work(s.dir + QStringLiteral("/bench_window-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a work folder under %s\n", qPrintable(s.dir));
        return 1;
    }
    struct statfs facts = {};
    ::statfs(QFile::encodeName(work.path()).constData(), &facts);
    std::printf("work folder %s (file system type 0x%lx%s), platform %s\n", qPrintable(work.path()),
                static_cast<unsigned long>(facts.f_type), facts.f_type == 0x01021994 ? ", tmpfs: not the disk" : "",
                qPrintable(QGuiApplication::platformName()));

    const std::vector<std::function<void(const Settings&, const QString&)>> benches{benchBatch, benchRows, benchBigFile,
                                                                                    benchWalk};
    for (size_t i = 0; i < benches.size(); ++i) {
        if (s.only == 0 || s.only == int(i + 1)) {
            std::fflush(stdout);
            benches[i](s, work.path());
            std::fflush(stdout);
        }
    }
    return 0;
}
