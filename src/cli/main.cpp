// quorrix-cli: encrypts or decrypts files in place under one password, from the command line.

#include "batch/batchrun.h"
#include "cli/cliarguments.h"
#include "cli/consolebatch.h"
#include "cli/consoleerrorreporter.h"
#include "cli/consoleoutput.h"
#include "cli/contentreading.h"
#include "cli/passwordsource.h"
#include "cli/pathexpansion.h"
#include "cli/stopsignals.h"
#include "cli/stoprequestyielder.h"
#include "common/standardoutput.h"
#include "common/yielder.h"
#include "engine/clsbinaryencryptor.h"
#include "intake/addfolder.h"

#include <QString>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <sodium.h>

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitSomeFailed = 1;
constexpr int ExitUsage = 2;

// Said whenever a run writes the classic format, even with -q: that format only looks protected.
const char* const ClassicFormatWarning =
    "warning: the classic format stores the password in the file: it hides files from casual viewing only";

void printLine(FILE* stream, const QString& text)
{
    std::fputs((text + u'\n').toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// The exit status once standard output is closed: what the program printed is part of its work,
// so output that was lost (a write or the close failed: a full disk, an I/O error) is said on
// standard error and makes a success a failure. Whatever was done to the files stays done.
int closeStandardOutput(int exitStatus, int outputFailure)
{
    const QString problem = StandardOutput::close(outputFailure);
    if (problem.isEmpty()) {
        return exitStatus;
    }
    printLine(stderr, QStringLiteral("quorrix-cli: %1").arg(problem));
    return exitStatus == ExitSuccess ? ExitSomeFailed : exitStatus;
}

// The batch run over the files the arguments name, as the window runs its list. True when every
// file was listed and succeeded.
bool runBatch(const CliArguments& arguments, const QString& password, ConsoleOutput& output)
{
    using Mode = ConsoleBatch::Mode;
    const Mode mode = arguments.command == CliArguments::Command::Encrypt ? Mode::Encrypt : Mode::Decrypt;
    clsBinaryEncryptor cipher;
    ConsoleBatch batch(mode, arguments.hideNames, password, cipher, output);
    // Decrypting reads both formats whatever the option says.
    batch.setStrong(arguments.strong && mode == Mode::Encrypt);
    batch.setAllowCostly(arguments.allowCostly);
    StopRequestYielder yielder([] { return StopSignals::requested(); });
    cipher.setYielder(&yielder);
    ConsoleErrorReporter reporter([&batch] { return batch.currentPath(); }, output);

    const PathExpansion::Result listed = PathExpansion::expand(
        arguments.paths, arguments.uncarriedPaths, [&batch](const QString& path) { batch.addRow(path); }, yielder,
        reporter, output);
    BatchRun::Outcome outcome = BatchRun::Outcome::Closed;
    if (listed.completed) {
        BatchRun run(batch, batch, yielder, cipher);
        outcome = run.start();
    }
    return outcome == BatchRun::Outcome::Completed && listed.failures == 0 && batch.failedRows() == 0 &&
           reporter.reportCount() + batch.reportCount() == 0;
}

// decrypt --stdout: one file's plain content to the output stream; the file stays as it is.
int printPlainContent(const CliArguments& arguments, QString& password, ConsoleOutput& output)
{
    if (!arguments.uncarriedPaths.isEmpty()) {
        output.fileOutcome(false, arguments.uncarriedPaths.first(), AddFolder::InvalidNameReason, {},
                           QStringLiteral("not added: "));
        return ExitSomeFailed;
    }
    // A reader that goes away ("| head") is an end, not a failure to report: the write says EPIPE
    // instead of the signal ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    ContentReading reading(password, arguments.allowCostly, output, [] { return StopSignals::requested(); });
    // The reading holds the password in guarded memory now; the text is no longer needed.
    PasswordSource::wipe(password);
    switch (reading.printPlain(arguments.paths.first(), STDOUT_FILENO)) {
    case ContentReading::Printed::Done:
        return ExitSuccess;
    case ContentReading::Printed::Failed:
    case ContentReading::Printed::OutputClosed:
    case ContentReading::Printed::Stopped:
        break;
    }
    return ExitSomeFailed;
}

// verify: every file of the paths checked through, one line each. True when all passed.
bool verifyFiles(const CliArguments& arguments, QString& password, ConsoleOutput& output)
{
    StopRequestYielder yielder([] { return StopSignals::requested(); });
    ConsoleErrorReporter reporter({}, output);
    QStringList files;
    const PathExpansion::Result listed = PathExpansion::expand(
        arguments.paths, arguments.uncarriedPaths, [&files](const QString& path) { files.append(path); }, yielder,
        reporter, output, ContentReading::StandardInput);
    if (!listed.completed) {
        return false;
    }
    if (files.isEmpty() && listed.failures == 0) {
        output.failure(BatchRun::NoFilesMessage);
        return false;
    }
    ContentReading reading(password, arguments.allowCostly, output, [] { return StopSignals::requested(); });
    PasswordSource::wipe(password);
    bool allPassed = listed.failures == 0 && reporter.reportCount() == 0;
    for (const QString& file : files) {
        if (StopSignals::requested()) {
            return false;
        }
        allPassed = reading.verify(file) && allPassed;
    }
    return allPassed;
}

// The run's password, or nothing with the reason in `problem`. When encrypting in the strong
// format, a password that can be guessed is warned about, or refused with --require-strong-password.
std::optional<QString> obtainPassword(const CliArguments& arguments, ConsoleOutput& output, QString& problem)
{
    const bool encrypting = arguments.command == CliArguments::Command::Encrypt;
    std::optional<QString> password;
    // The bytes are wiped as soon as the text is made.
    const std::optional<PasswordBytes> bytes =
        PasswordSource::obtain({arguments.passwordFile, arguments.passwordFileShown, encrypting}, problem);
    if (bytes) {
        password = PasswordSource::toText(*bytes, encrypting && !arguments.strong, problem);
    }
    if (password && encrypting && arguments.strong) {
        // Whoever guesses the password opens the files: said before any file is touched.
        if (const std::optional<QString> guessedIn = PasswordSource::weakness(*bytes)) {
            if (arguments.requireStrongPassword) {
                PasswordSource::wipe(*password);
                password.reset();
                problem = QStringLiteral("this password can be guessed in %1; --require-strong-password "
                                         "takes only one that holds out a year or more")
                              .arg(*guessedIn);
            } else {
                output.failure(QStringLiteral("warning: this password can be guessed in %1").arg(*guessedIn));
            }
        }
    }
    return password;
}

} // namespace

int main(int argc, char** argv)
{
    // First of all: a core dump of this process could hold the password and the key text.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    if (sodium_init() < 0) {
        std::fputs("quorrix-cli: libsodium could not be initialised\n", stderr);
        return ExitSomeFailed;
    }
    const ParsedArguments parsed = CliArgumentParser::parse(argc, argv);
    switch (parsed.action) {
    case ParsedArguments::Action::Help:
        return closeStandardOutput(ExitSuccess, StandardOutput::writeFlushed(stdout, CliArgumentParser::helpText()));
    case ParsedArguments::Action::Version:
        return closeStandardOutput(ExitSuccess,
                                   StandardOutput::writeFlushed(stdout, "quorrix-cli " QUORRIX_VERSION "\n"));
    case ParsedArguments::Action::UsageError:
        printLine(stderr, QStringLiteral("quorrix-cli: %1").arg(parsed.error));
        std::fputs("Try 'quorrix-cli --help'.\n", stderr);
        return ExitUsage;
    case ParsedArguments::Action::Run:
        break;
    }
    const CliArguments& arguments = parsed.arguments;
    const bool encrypting = arguments.command == CliArguments::Command::Encrypt;

    StopSignals::install();
    ConsoleOutput output;
    // With --stdout the output stream carries the content, and only failures are printed.
    output.setQuiet(arguments.quiet || arguments.toStdout);
    output.setNullRecords(arguments.nullRecords);

    if (encrypting && !arguments.strong) {
        // Before the password is typed: it is the password that the file will hold.
        output.failure(QString::fromLatin1(ClassicFormatWarning));
    }

    QString problem;
    std::optional<QString> password = obtainPassword(arguments, output, problem);
    if (!password) {
        printLine(stderr, QStringLiteral("quorrix-cli: %1").arg(problem));
        return ExitUsage;
    }
    // The batch run shares the password's characters with `password`; once it is gone this is
    // their only holder and can wipe them. The reading commands wipe it as soon as they hold it in
    // guarded memory.
    int exitStatus = ExitSomeFailed;
    if (arguments.toStdout) {
        exitStatus = printPlainContent(arguments, *password, output);
    } else if (arguments.command == CliArguments::Command::Verify) {
        exitStatus = verifyFiles(arguments, *password, output) ? ExitSuccess : ExitSomeFailed;
    } else {
        exitStatus = runBatch(arguments, *password, output) ? ExitSuccess : ExitSomeFailed;
    }
    output.clearProgress();
    PasswordSource::wipe(*password);
    exitStatus = closeStandardOutput(exitStatus, output.outputFailure());

    StopSignals::endByRequestedSignal();
    return exitStatus;
}
