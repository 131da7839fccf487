#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

// What the window program's command line asks for, read from the arguments' bytes, so that a
// name that is not valid UTF-8 reaches the list's intake as it is (and is reported there)
// instead of turning into another name. The program reads its arguments twice: once before any
// QApplication exists, to answer --help and --version without a display, and once after Qt has
// taken out its own options (-platform, -style...), for everything else. Qt is shown only the
// arguments before the first "--": every one after it is a FILE or FOLDER, whatever it is called.
struct WindowArguments
{
    // The Encrypt/Decrypt choice for this start; the saved one is used when none is given.
    enum class Choice { Saved, Encrypt, Decrypt };

    bool help = false;
    bool version = false;
    Choice choice = Choice::Saved;
    // Files and folders to put on the list, as given.
    QList<QByteArray> paths;
    // A usage error, empty when there is none.
    QString error;

    // `arguments` without the program's name. "--" ends the options; "-" alone is a path.
    static WindowArguments parse(const QList<QByteArray>& arguments);
    // The choice for this start: the option's, when one was given; else Decrypt when there are paths
    // and every one names an encrypted file (either format's signature, as the batch run reads it),
    // as opening encrypted files with the program means; else the saved choice. A folder or a name
    // that is not UTF-8 keeps the saved choice. Reads the first bytes of each file, relative names
    // from the current folder.
    Choice startChoice() const;
    static QList<QByteArray> fromArgv(int argc, char** argv);
    // What QApplication is given: argv[0] and the arguments before the first "--", ended by a null
    // pointer. A name after "--" such as "-platform" or "-reverse" would otherwise be taken by Qt
    // for its option (and its value with it), or make it abort.
    static std::vector<char*> argvForQt(int argc, char** argv);
    // The first "--" of argv and every argument after it; empty when there is none. Appended to
    // what Qt leaves of argvForQt's arguments.
    static QList<QByteArray> fromOptionsEnd(int argc, char** argv);

    static const char* const HelpText;
};
