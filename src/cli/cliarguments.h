#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks for, read from its arguments: the command, the options and the
// paths. A plain value: parsing prints nothing and touches nothing, so every argument line can be
// checked in-process.
struct CliArguments
{
    enum class Command { Encrypt, Decrypt, Verify };

    Command command = Command::Encrypt;
    bool hideNames = false;
    // encrypt: the strong format unless --classic asks for the classic one.
    bool strong = true;
    bool allowCostly = false;
    bool quiet = false;
    bool nullRecords = false;
    // decrypt: the plain content to the output stream; the file stays as it is.
    bool toStdout = false;
    // encrypt in the strong format: refuse a weak password instead of warning about it.
    bool requireStrongPassword = false;
    // The password file's name as the system takes it, and as it can be shown.
    std::optional<QByteArray> passwordFile;
    QString passwordFileShown;
    QStringList paths;
    // PATH arguments whose bytes are not valid UTF-8, as the system holds them.
    QList<QByteArray> uncarriedPaths;

    friend bool operator==(const CliArguments&, const CliArguments&) = default;
};

// The outcome of reading the arguments: run with them, print the help or the version, or a usage
// error (its reason, to be printed after "quorrix-cli: " with a hint to --help; exit status 2).
struct ParsedArguments
{
    enum class Action { Run, Help, Version, UsageError };

    Action action = Action::UsageError;
    CliArguments arguments;
    QString error;
};

namespace CliArgumentParser {

// Reads the arguments as the system passed them (the program's name first). Options may stand
// before or after the command and the paths; "-qx" is "-q -x"; "--" ends the options.
ParsedArguments parse(const QList<QByteArray>& argv);
ParsedArguments parse(int argc, char** argv);

// The text of --help, with the costly keys' limits still to be filled in; helpText() fills them.
extern const char* const HelpText;
QByteArray helpText();

} // namespace CliArgumentParser
