#include "app/showntext.h"

#include <QCoreApplication>
#include <QStringList>

namespace ShownText {

namespace {

constexpr const char* Context = "ShownText";

// Every text that arrives in English from outside the window, as it arrives; the tests check that
// each matches its source. Listed here so that lupdate finds them.
[[maybe_unused]] constexpr const char* Known[] = {
    // Statuses of the batch run and the ciphers.
    QT_TRANSLATE_NOOP("ShownText", "Done Encrypting."),
    QT_TRANSLATE_NOOP("ShownText", "Done Decrypting."),
    QT_TRANSLATE_NOOP("ShownText", "Error occured while encrypting this file"),
    QT_TRANSLATE_NOOP("ShownText", "Error occured while decrypting this file"),
    QT_TRANSLATE_NOOP("ShownText", "Encrypting.."),
    QT_TRANSLATE_NOOP("ShownText", "Decrypting.."),
    QT_TRANSLATE_NOOP("ShownText", " Name kept: "),
    QT_TRANSLATE_NOOP("ShownText", "it cannot be hidden."),
    QT_TRANSLATE_NOOP("ShownText", "not a name this program hid."),
    QT_TRANSLATE_NOOP("ShownText", "a file with that name already exists."),
    QT_TRANSLATE_NOOP("ShownText", " The encrypted file was kept: "),
    QT_TRANSLATE_NOOP("ShownText", "This file is already encrypted."),
    QT_TRANSLATE_NOOP("ShownText", "This file is not encrypted."),
    QT_TRANSLATE_NOOP("ShownText", "Invalid Decrypt Password."),
    QT_TRANSLATE_NOOP("ShownText", "The file was encrypted by a newer version of Quorrix and cannot be opened here."),
    QT_TRANSLATE_NOOP("ShownText", "The file is damaged or was altered."),
    QT_TRANSLATE_NOOP("ShownText", "The file is in use by another run."),
    QT_TRANSLATE_NOOP("ShownText", "The file changed after it was processed."),
    QT_TRANSLATE_NOOP("ShownText", "The encrypted file under the hidden name changed meanwhile, so it was kept."),
    QT_TRANSLATE_NOOP("ShownText", "Preparing the key..."),
    QT_TRANSLATE_NOOP("ShownText", "Strong encryption needs a password: the file was left as it was."),
    QT_TRANSLATE_NOOP("ShownText", "Unexpected failure."),
    QT_TRANSLATE_NOOP("ShownText", "Not enough memory."),
    QT_TRANSLATE_NOOP("ShownText", "The file is too large."),
    // The progress bar.
    QT_TRANSLATE_NOOP("ShownText", "Progress Bar"),
    QT_TRANSLATE_NOOP("ShownText", "Processing: "),
    // Messages.
    QT_TRANSLATE_NOOP("ShownText", "No files added."),
    QT_TRANSLATE_NOOP("ShownText", "Done."),
    QT_TRANSLATE_NOOP("ShownText", "Application Error"),
    QT_TRANSLATE_NOOP("ShownText",
                      "This password cannot be used to encrypt: it holds characters that the classic file format "
                      "cannot store, and each of them would be stored as \"?\".\r\rThe classic format accepts the "
                      "Western European letters, digits and signs of Windows-1252 (for example A to Z, a to z, 0 to "
                      "9, \u00E9, \u00FC, \u00DF, \u00F1, \u20AC, @ and the space). Please choose a password made of "
                      "these characters."),
    QT_TRANSLATE_NOOP("ShownText", "Would you like this software to open the folder where these sample files are "
                                   "stored (so that you can view them before working with them)?"),
};

QString translated(const QString& text)
{
    return QCoreApplication::translate(Context, text.toUtf8().constData());
}

bool hasTranslation(const QString& text)
{
    return translated(text) != text;
}

} // namespace

QString status(const QString& text)
{
    if (text.isEmpty() || hasTranslation(text)) {
        return translated(text);
    }
    // The running percentage: "Encrypting..42%".
    for (const QString& prefix : {QStringLiteral("Encrypting.."), QStringLiteral("Decrypting..")}) {
        if (text.startsWith(prefix)) {
            return translated(prefix) + text.mid(prefix.size());
        }
    }
    // A status and its reason, each part translated on its own; a part without a translation (a
    // system error's description, a file name) is shown as it is.
    for (const QString& separator :
         {QStringLiteral(" Name kept: "), QStringLiteral(" The encrypted file was kept: "), QStringLiteral(": ")}) {
        const qsizetype at = text.indexOf(separator);
        if (at > 0) {
            return status(text.left(at)) + translated(separator) + status(text.mid(at + separator.size()));
        }
    }
    return text;
}

QString progress(const QString& text)
{
    const QString label = QStringLiteral("Processing: ");
    if (text.startsWith(label)) {
        return translated(label) + text.mid(label.size());
    }
    return translated(text);
}

QString message(const QString& text)
{
    return translated(text);
}

} // namespace ShownText
