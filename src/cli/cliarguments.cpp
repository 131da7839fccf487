/*
 * Turns the program's arguments, as raw bytes, into a ParsedArguments: ArgumentTexts decodes each
 * one to text for QCommandLineParser and tags those that cannot come back as bytes, the parser
 * checks them against the Options set, and a refusal becomes a usage error worded by refusal().
 * Help and version end parsing at once; otherwise the flags fill a CliArguments, the password
 * file's name is taken back to bytes, and takeCommandAndPaths checks the command, the paths and
 * their fit with the options last. helpText() fills the placeholders of HelpText from BatchRun's
 * own key cost and its costly-key limit.
 */
#include "cli/cliarguments.h"

#include "batch/batchrun.h"
#include "cli/passwordsource.h"
#include "cli/quotedpath.h"
#include "intake/filesystemfacts.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

#include <optional>
#include <utility>

// %1 and %2 are the passes and MiB of Quorrix's own keys, %3 the most costly keys a run derives.
const char* const CliArgumentParser::HelpText =
    "Usage: quorrix-cli [-q] [--names] [--strong|--classic] [--allow-costly-files] [--null]\n"
    "                   [--password-file PATH] [--] encrypt|decrypt PATH...\n"
    "       quorrix-cli [OPTION...] decrypt --stdout FILE\n"
    "       quorrix-cli [OPTION...] verify PATH...\n"
    "\n"
    "Encrypts or decrypts files in place under one password, as the window's batch run does.\n"
    "A PATH that is a folder stands for every file in it and in its subfolders (the folder's own\n"
    "files first), as when the folder is dropped on the window: names beginning with \"~\" and\n"
    "hidden dot-files are left out. Any other PATH is used as given. A name that is not valid\n"
    "UTF-8 cannot be processed: each one is named on stderr and the rest of the run goes on.\n"
    "\n"
    "encrypt writes the strong format: authenticated encryption under a key derived from the\n"
    "password (Argon2id). Without --names the name stays visible and \".qrx\" is appended to it\n"
    "(report.txt becomes report.txt.qrx); decrypting a strong file drops a \".qrx\" its name ends\n"
    "in (q3.txt.qrx becomes q3.txt). A rename never replaces a file: when the new name is taken,\n"
    "the file keeps its name and its status says so. --classic writes the classic format\n"
    "instead. decrypt tells each file's format by its first bytes, whatever its name.\n"
    "\n"
    "decrypt --stdout FILE writes the plain content of one FILE (either format) to stdout and\n"
    "leaves the file as it is. A strong file's content is written in chunks of 1 MiB, each only\n"
    "after it proved authentic; a damaged file ends the output early, with a line on stderr\n"
    "and exit status 1, and what was written before the damage stays written. When the reader\n"
    "of stdout goes away (\"| head\"), the program ends quietly with exit status 1.\n"
    "\n"
    "verify PATH... checks files without writing anything: a strong file completely (every\n"
    "chunk, its stored name and the password), a classic one as far as the format allows (its\n"
    "header and the password; it has no checksum). One line per file, as for the other\n"
    "commands; exit status 1 when any file fails.\n"
    "\n"
    "Both reading commands take \"-\" for standard input (once; a file called \"-\" is \"./-\")\n"
    "and read a pipe such as /dev/stdin as it comes, never holding it whole. Since they change\n"
    "nothing, they follow symbolic links; encrypt and decrypt never do.\n"
    "\n"
    "  -q, --quiet           print failures only: nothing on stdout, no progress line\n"
    "  --names               when encrypting, also hide each file's name; decrypting always\n"
    "                        restores names hidden this way\n"
    "  --strong              encrypt in the strong format, the default; decrypting takes both\n"
    "                        formats on its own\n"
    "  --classic             encrypt in the classic format, which stores the password in the\n"
    "                        file: it hides files from casual viewing only (a warning line on\n"
    "                        stderr says so, even with -q)\n"
    "  --allow-costly-files  decrypt strong files whose key costs more to derive than Quorrix's\n"
    "                        own (%1 passes over %2 MiB), up to %3 such keys per run; without it\n"
    "                        such files are refused, since a file can ask for a lot\n"
    "  --require-strong-password\n"
    "                        when encrypting in the strong format, refuse a password that could\n"
    "                        be guessed within a year (exit status 2) instead of warning\n"
    "  --null                for scripts: print records ended by NUL bytes instead of lines\n"
    "  --stdout              with decrypt: write the plain content of one FILE to stdout\n"
    "                        instead of replacing the file\n"
    "  --password-file PATH  read the password from the first line of PATH; with \"-\" from\n"
    "                        standard input (a terminal there asks without echo)\n"
    "  -h, --help            print this help and exit\n"
    "  --version             print the version and exit\n"
    "  --                    end the options: every later argument is the command or a PATH,\n"
    "                        even one that begins with \"-\"\n"
    "\n"
    "The password is the first line of PATH with --password-file (of standard input for \"-\";\n"
    "name a file called \"-\" as \"./-\"), else the value of QUORRIX_PASSWORD, else it is\n"
    "asked for on the terminal without echo (twice when encrypting). It is never\n"
    "taken from the command line. It must be UTF-8 text of at most 4096 bytes; an empty\n"
    "password is refused, and so is, when encrypting in the classic format, a password with\n"
    "characters that format cannot store: it accepts the Western European letters, digits and\n"
    "signs of Windows-1252. When encrypting in the strong format, a password that could be\n"
    "guessed offline within a year (by zxcvbn's estimate) gets a warning line on stderr, even\n"
    "with -q: \"warning: this password can be guessed in about 3 hours\".\n"
    "\n"
    "Results go to stdout, one line per file, \"PATH: status\", printed when the file is done.\n"
    "A file that failed or was refused goes to stderr instead, as \"quorrix-cli: PATH: status\",\n"
    "with every other problem. When stderr is a terminal, one progress line there shows the\n"
    "files and bytes done of the total, the rate and the time left.\n"
    "\n"
    "One line is one file: a PATH (or NAME) holding a control character, a backslash, a byte\n"
    "that is not valid UTF-8, a character that reorders text on the screen (U+200E, U+200F,\n"
    "U+202A..U+202E, U+2066..U+2069) or a line or paragraph separator, or that begins with a\n"
    "double quote or begins or ends with a space, is printed as a C string literal: in double\n"
    "quotes, with \\\\ and \\\" for themselves, \\a \\b \\t \\n \\v \\f \\r \\e, \\xNN for any other\n"
    "control byte and for a byte that is not UTF-8, and \\uNNNN for the other characters.\n"
    "\n"
    "With --null, every line becomes a record of three fields, each ended by a NUL byte:\n"
    "PATH, the status, and the file's new path when it was renamed (else empty), the paths\n"
    "as raw bytes, never quoted; results on stdout, failures and other problems on stderr,\n"
    "where a problem that concerns no file has an empty PATH. There is no progress line then.\n"
    "Usage errors and a refused password are still lines.\n"
    "\n"
    "Exit status: 0 when every file succeeded, 1 when any failed (did not pass verify, or\n"
    "was not written whole with --stdout), a PATH could not be read, a name could not be\n"
    "added, an error was reported or no file was found, 2 on a\n"
    "usage error or a refused password (no file is touched then). SIGINT, SIGTERM\n"
    "and SIGHUP stop the run before the next file and then end the program by that signal\n"
    "(130, 143, 129 in a shell): the file in hand is left as it was, or given its new name\n"
    "when only that was left to do.\n";

namespace {

// Arguments whose bytes are not valid UTF-8 can't be taken to text and back. The parser sees such
// an argument as its text with a mark after it that no decoded argument can hold (a lone
// surrogate) and its number, so that its bytes can be found again.
class ArgumentTexts
{
public:
    // Each argument's text keeps its place in the list, so a tagged text's number is its index
    // into `argv`. For example, if argument 3 is refused by CanCarryName, its text becomes the
    // decoded bytes followed by the mark and "3".
    explicit ArgumentTexts(const QList<QByteArray>& argv)
        : m_argv(argv)
    {
        for (qsizetype i = 0; i < argv.size(); ++i) {
            QString text = QFile::decodeName(argv[i]);
            // Argument 0 is the program's name, which the parser never hands back as an option or
            // a path, so it is never tagged.
            if (i > 0 && !FileSystemFacts::CanCarryName(argv[i])) {
                text += Mark + QString::number(i);
            }
            m_texts.append(text);
        }
    }

    // These are the texts given to the parser; positional arguments and option values come back
    // from it with their tags still attached.
    const QStringList& texts() const { return m_texts; }

    // The argument's number when `text` holds the mark; -1 when it came through as text.
    int rawIndex(const QString& text) const
    {
        // The mark goes after the decoded text, and the digits after it are the index. For
        // example, "x" + U+DC00 + "5" gives 5. A text without the mark gives -1.
        const qsizetype mark = text.lastIndexOf(Mark);
        return mark < 0 ? -1 : text.mid(mark + 1).toInt();
    }
    // `index` must come from rawIndex on a text from this object, so it always lies within m_argv.
    QByteArray raw(int index) const { return m_argv[index]; }
    // The text before the mark: what the argument shows.
    static QString withoutMark(const QString& text)
    {
        // Stripping the tag lets messages show the argument as decoded without the internal
        // number.
        const qsizetype mark = text.lastIndexOf(Mark);
        return mark < 0 ? text : text.left(mark);
    }

private:
    static constexpr QChar Mark = QChar(0xDC00);
    // This holds only a reference, so the list passed to the constructor must outlive the object;
    // parse() keeps both within one call.
    const QList<QByteArray>& m_argv;
    QStringList m_texts;
};

// The arguments stay at their defaults; only the action and the reason are set.
ParsedArguments usageError(const QString& problem)
{
    ParsedArguments parsed;
    parsed.action = ParsedArguments::Action::UsageError;
    parsed.error = problem;
    return parsed;
}

// This is for Help and Version, which need neither arguments nor an error text.
ParsedArguments only(ParsedArguments::Action action)
{
    ParsedArguments parsed;
    parsed.action = action;
    return parsed;
}

// The options the command line knows, in the order the parser is given them.
struct Options
{
    // The descriptions are empty because --help prints HelpText rather than the parser's own help.
    const QCommandLineOption quiet{{QStringLiteral("q"), QStringLiteral("quiet")}, QString()};
    const QCommandLineOption names{QStringLiteral("names"), QString()};
    const QCommandLineOption strong{QStringLiteral("strong"), QString()};
    const QCommandLineOption classic{QStringLiteral("classic"), QString()};
    const QCommandLineOption null{QStringLiteral("null"), QString()};
    const QCommandLineOption allowCostly{QStringLiteral("allow-costly-files"), QString()};
    const QCommandLineOption toStdout{QStringLiteral("stdout"), QString()};
    const QCommandLineOption requireStrong{QStringLiteral("require-strong-password"), QString()};
    // This is the only option with a value name, so it is the only one the parser lets take a
    // value; a value given to any other option makes parse() fail.
    const QCommandLineOption passwordFile{QStringLiteral("password-file"), QString(), QStringLiteral("PATH")};
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QString()};
    const QCommandLineOption version{QStringLiteral("version"), QString()};

    void addTo(QCommandLineParser& parser) const
    {
        // Giving all eleven options at once means any other option name counts as unknown.
        parser.addOptions(
            {quiet, names, strong, classic, null, allowCostly, toStdout, requireStrong, passwordFile, help, version});
    }
};

// The usage error for arguments the parser refused.
ParsedArguments refusal(const QCommandLineParser& parser)
{
    // "--password" gets its own message, which points to the ways a password can be given, instead
    // of the generic unknown-option line.
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.contains(QStringLiteral("password"))) {
        return usageError(QStringLiteral("the password is never taken from the command line; use "
                                         "--password-file, %1 or the prompt")
                              .arg(PasswordSource::EnvironmentVariable));
    }
    if (!unknown.isEmpty()) {
        // Only the first unknown name is reported, with its tag removed. One letter gets one dash
        // and a longer name two: "-qx" reports "x" as "-x", and "--frob" stays "--frob".
        const QString name = ArgumentTexts::withoutMark(unknown.first());
        return usageError(
            QStringLiteral("unknown option %1").arg(QuotedPath::quote((name.size() == 1 ? "-" : "--") + name)));
    }
    // What is left: an option without its value, or with one it does not take.
    const QString error = ArgumentTexts::withoutMark(parser.errorText());
    // Once unknown names are handled, an error text naming --password-file can only mean its value
    // is missing, because it is the only option that takes one.
    if (error.contains(QStringLiteral("--password-file"))) {
        return usageError(QStringLiteral("--password-file needs a PATH"));
    }
    // Each flag that takes no value is matched by its name in single quotes within the parser's
    // error text, so that, for example, "--quiet=1" yields "--quiet takes no value".
    for (const QString& flag :
         {QStringLiteral("--quiet"), QStringLiteral("--names"), QStringLiteral("--strong"), QStringLiteral("--classic"),
          QStringLiteral("--null"), QStringLiteral("--allow-costly-files"), QStringLiteral("--stdout"),
          QStringLiteral("--require-strong-password"), QStringLiteral("--help"), QStringLiteral("--version")}) {
        if (error.contains(u'\'' + flag + u'\'')) {
            return usageError(QStringLiteral("%1 takes no value").arg(flag));
        }
    }
    // Any other parser error is passed on quoted, so control characters in it are escaped.
    return usageError(QuotedPath::quote(error));
}

// The password file's name as the system takes it, from the option's value.
QByteArray passwordFileName(const QString& value, const ArgumentTexts& arguments)
{
    // An untagged value came through as text, and encodeName turns it back into the bytes
    // decodeName made from it.
    const int index = arguments.rawIndex(value);
    if (index < 0) {
        return QFile::encodeName(value);
    }
    // "--password-file=PATH" in one argument, or PATH on its own.
    QByteArray raw = arguments.raw(index);
    const QByteArray joined = "--password-file=";
    // The value equals the whole decoded argument when PATH was a separate argument, even if it
    // happens to begin with "--password-file=". If the value differs, it was joined to the option
    // in one argument, so the prefix is cut off. For example, "--password-file=\xff" gives the raw
    // bytes "\xff".
    if (raw.startsWith(joined) && ArgumentTexts::withoutMark(value) != QFile::decodeName(raw)) {
        raw = raw.mid(joined.size());
    }
    return raw;
}

// Takes the command and the paths into `options`; the usage error when they don't fit together
// or with the options.
std::optional<QString> takeCommandAndPaths(QStringList positional, const ArgumentTexts& arguments,
                                           CliArguments& options)
{
    // The first positional argument must be the command. With none at all, this is the message.
    if (positional.isEmpty()) {
        return QStringLiteral("missing command: encrypt, decrypt or verify");
    }
    // The tag is stripped so that an unknown command whose bytes are not valid UTF-8 is quoted as
    // it shows.
    const QString command = ArgumentTexts::withoutMark(positional.takeFirst());
    if (command == QLatin1String("encrypt")) {
        options.command = CliArguments::Command::Encrypt;
    } else if (command == QLatin1String("decrypt")) {
        options.command = CliArguments::Command::Decrypt;
    } else if (command == QLatin1String("verify")) {
        options.command = CliArguments::Command::Verify;
    } else {
        return QStringLiteral("unknown command %1: encrypt, decrypt or verify").arg(QuotedPath::quote(command));
    }
    // After the command is taken, what remains is the PATH list, which must hold at least one
    // entry.
    if (positional.isEmpty()) {
        return QStringLiteral("no PATH given");
    }
    // The reading commands leave every name as it is.
    if (options.hideNames && options.command == CliArguments::Command::Verify) {
        return QStringLiteral("--names does not go with verify, which renames nothing");
    }
    // With --stdout, the command must be decrypt, hiding names is refused, and exactly one FILE is
    // required.
    if (options.toStdout) {
        if (options.command != CliArguments::Command::Decrypt) {
            return QStringLiteral("--stdout goes with decrypt only");
        }
        if (options.hideNames) {
            return QStringLiteral("--names does not go with --stdout, which renames nothing");
        }
        if (positional.size() != 1) {
            return QStringLiteral("--stdout takes exactly one FILE");
        }
    }
    // The reading commands read "-" as standard input, which can be read once, and not when it
    // gives the password.
    const bool reading = options.toStdout || options.command == CliArguments::Command::Verify;
    // Only the reading commands count "-". For encrypt and plain decrypt it is an ordinary path,
    // and a tagged argument can never equal "-".
    const qsizetype standardInputs = reading ? positional.count(QStringLiteral("-")) : 0;
    if (standardInputs > 1) {
        return QStringLiteral("\"-\" (standard input) can be read once only");
    }
    // When --password-file reads from standard input, that input is used up by the password, so
    // the file "-" cannot be read from it too.
    if (standardInputs == 1 && options.passwordFile == PasswordSource::StandardInput) {
        return QStringLiteral("standard input cannot give both the password and the file \"-\"; give the password "
                              "another way");
    }
    // Each list keeps the order of its own paths, but the order between text paths and raw-byte
    // paths is not recorded. A tagged path is stored as the whole raw argument.
    for (const QString& path : std::as_const(positional)) {
        const int index = arguments.rawIndex(path);
        if (index < 0) {
            options.paths.append(path);
        } else {
            options.uncarriedPaths.append(arguments.raw(index));
        }
    }
    return std::nullopt;
}

} // namespace

ParsedArguments CliArgumentParser::parse(int argc, char** argv)
{
    // Every argument is copied, including argv[0], because ArgumentTexts expects the program's
    // name first.
    QList<QByteArray> arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i) {
        arguments.append(QByteArray(argv[i]));
    }
    return parse(arguments);
}

ParsedArguments CliArgumentParser::parse(const QList<QByteArray>& argv)
{
    QCommandLineParser parser;
    // "-qx" is "-q -x"; options may come after the command and the paths; "--" ends them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // Options may also follow the command and paths; after "--" the parser treats everything as
    // positional.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const Options known;
    known.addTo(parser);

    // This refers to `argv`, which outlives both the parser and passwordFileName's use of it
    // within this call.
    const ArgumentTexts arguments(argv);
    // parse() rather than process(), so a bad command line prints nothing and does not exit;
    // refusal() turns the failure into a usage error.
    if (!parser.parse(arguments.texts())) {
        return refusal(parser);
    }
    // Help wins over version and over every later check, so "--help --strong --classic" prints the
    // help.
    if (parser.isSet(known.help)) {
        return only(ParsedArguments::Action::Help);
    }
    if (parser.isSet(known.version)) {
        return only(ParsedArguments::Action::Version);
    }
    CliArguments options;
    options.quiet = parser.isSet(known.quiet);
    options.hideNames = parser.isSet(known.names);
    // Giving both flags is an error. Giving neither leaves the strong format, the default.
    if (parser.isSet(known.strong) && parser.isSet(known.classic)) {
        return usageError(QStringLiteral("--classic and --strong choose different formats; give one of them"));
    }
    options.strong = !parser.isSet(known.classic);
    options.nullRecords = parser.isSet(known.null);
    options.allowCostly = parser.isSet(known.allowCostly);
    options.toStdout = parser.isSet(known.toStdout);
    options.requireStrongPassword = parser.isSet(known.requireStrong);
    // Both forms are kept: the raw bytes to open the file, and the quoted form for messages about
    // it.
    if (parser.isSet(known.passwordFile)) {
        options.passwordFile = passwordFileName(parser.value(known.passwordFile), arguments);
        options.passwordFileShown = QuotedPath::quoteBytes(*options.passwordFile);
    }

    // This runs after the option checks, so a --strong/--classic conflict is reported before any
    // command or path problem.
    if (std::optional<QString> problem = takeCommandAndPaths(parser.positionalArguments(), arguments, options)) {
        return usageError(*problem);
    }
    ParsedArguments parsed;
    parsed.action = ParsedArguments::Action::Run;
    parsed.arguments = std::move(options);
    return parsed;
}

QByteArray CliArgumentParser::helpText()
{
    // A default KeyCost holds Quorrix's own key cost. Its memory in KiB divided by 1024 gives MiB,
    // so 65536 KiB would show as 64. The three arg() calls fill %1, %2 and %3 in that order.
    const BatchRun::KeyCost own;
    return QString::fromUtf8(HelpText)
        .arg(own.passes)
        .arg(own.memoryKiB / 1024)
        .arg(BatchRun::MaxCostlyKeys)
        .toUtf8();
}
