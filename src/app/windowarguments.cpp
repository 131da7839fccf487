/*
 * Reads the command line from its raw bytes. argvForQt and fromOptionsEnd split argv at its first
 * "--", so Qt sees only what comes before it. parse sorts options from paths. startChoice then
 * decides Encrypt or Decrypt for this start, looking at the files themselves when no option was
 * given.
 */
#include "app/windowarguments.h"

#include "crypto/strongfilecipher.h"
#include "intake/filesystemfacts.h"

#include <QFile>

const char* const WindowArguments::HelpText =
    "Usage: quorrix [options] [FILE|FOLDER...]\n"
    "Encrypts and decrypts a list of files in place under one password.\n"
    "\n"
    "Options:\n"
    "  --encrypt      start with Encrypt chosen; the saved choice is not changed\n"
    "  --decrypt      start with Decrypt chosen; the saved choice is not changed\n"
    "  -h, --help     print this help and exit\n"
    "  -v, --version  print the version and exit\n"
    "  --             end the options: every later argument is a FILE or FOLDER,\n"
    "                 even one that begins with \"-\"\n"
    "\n"
    "Arguments:\n"
    "  FILE|FOLDER    files and folders to put on the list, as a drop on the list\n"
    "                 adds them; those that cannot be added are named in a message.\n"
    "                 When every one is an encrypted file, Decrypt is chosen for\n"
    "                 this start (the saved choice is not changed)\n"
    "\n"
    "The usual options of Qt programs (such as -platform) are taken too.\n";

WindowArguments WindowArguments::parse(const QList<QByteArray>& arguments)
{
    WindowArguments parsed;
    bool optionsEnded = false;
    for (const QByteArray& argument : arguments) {
        // Once "--" has been seen, every argument is a path, including a second "--" and "-x".
        if (optionsEnded || !argument.startsWith('-') || argument == "-") {
            parsed.paths.append(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help" || argument == "--help-all") {
            parsed.help = true;
        } else if (argument == "-v" || argument == "--version") {
            parsed.version = true;
        } else if (argument == "--encrypt" || argument == "--decrypt") {
            const Choice choice = argument == "--encrypt" ? Choice::Encrypt : Choice::Decrypt;
            // Only a conflicting pair is an error, and the last option still sets the choice:
            // "--encrypt --decrypt" leaves Decrypt with the error, while "--encrypt --encrypt" is
            // fine.
            if (parsed.choice != Choice::Saved && parsed.choice != choice && parsed.error.isEmpty()) {
                parsed.error = QStringLiteral("--encrypt and --decrypt cannot both be given");
            }
            parsed.choice = choice;
        } else if (parsed.error.isEmpty()) {
            // Shown as its characters; a byte that is not text shows as the replacement mark.
            QString shown = QString::fromUtf8(argument);
            // Control characters such as a newline become the replacement mark in the message.
            for (QChar& c : shown) {
                if (c.category() == QChar::Other_Control) {
                    c = QChar::ReplacementCharacter;
                }
            }
            // Only the first error is kept; a later unknown option leaves it unchanged.
            parsed.error = QStringLiteral("unknown option '%1'").arg(shown);
        }
    }
    return parsed;
}

WindowArguments::Choice WindowArguments::startChoice() const
{
    // An option given wins; with no paths there is nothing to look at.
    if (choice != Choice::Saved || paths.isEmpty()) {
        return choice;
    }
    for (const QByteArray& path : paths) {
        // Such a name keeps the saved choice without the file being opened.
        if (!FileSystemFacts::CanCarryName(path)) {
            return Choice::Saved;
        }
        // Example: two paths, both Classic or Strong, give Decrypt; the first Plain or Unreadable
        // one answers Saved, and later paths are not read.
        switch (StrongFileCipher::classify(QFile::decodeName(path))) {
        case StrongFileCipher::FileKind::Classic:
        case StrongFileCipher::FileKind::Strong:
            break;
        case StrongFileCipher::FileKind::Plain:
        case StrongFileCipher::FileKind::Unreadable:
            return Choice::Saved;
        }
    }
    return Choice::Decrypt;
}

namespace {

int optionsEndIndex(int argc, char** argv)
{
    // Starts at 1 so the program name is never taken for "--"; answers argc when there is none.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--") == 0) {
            return i;
        }
    }
    return argc;
}

} // namespace

std::vector<char*> WindowArguments::argvForQt(int argc, char** argv)
{
    // Example: "quorrix -platform x -- -reverse" has "--" at 3, so Qt gets argv[0] to argv[2]. The
    // pointers are argv's own, so argv must outlive the vector.
    std::vector<char*> forQt(argv, argv + optionsEndIndex(argc, argv));
    forQt.push_back(nullptr);
    return forQt;
}

QList<QByteArray> WindowArguments::fromOptionsEnd(int argc, char** argv)
{
    QList<QByteArray> arguments;
    // Starts at the "--" itself, so parse sees it and takes each later argument as a path.
    for (int i = optionsEndIndex(argc, argv); i < argc; ++i) {
        arguments.append(QByteArray(argv[i]));
    }
    return arguments;
}

QList<QByteArray> WindowArguments::fromArgv(int argc, char** argv)
{
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QByteArray(argv[i]));
    }
    return arguments;
}
