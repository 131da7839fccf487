#include "app/showntext.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <optional>
#include <vector>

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
    QT_TRANSLATE_NOOP("ShownText",
                      "This password is too long: a password may hold at most 4096 bytes of text (4096 Western "
                      "letters, fewer of other scripts). Please choose a shorter one."),
    QT_TRANSLATE_NOOP("ShownText", "This password holds a broken character (half of a pair that makes one "
                                   "character) and cannot be used. Please type the password again."),
    QT_TRANSLATE_NOOP("ShownText", "Strong encryption needs a password. Please type one in the password box."),
    QT_TRANSLATE_NOOP("ShownText", "the hidden name would be too long."),
    QT_TRANSLATE_NOOP("ShownText", "the restored name would be too long."),
    QT_TRANSLATE_NOOP("ShownText", "the name with .qrx would be too long."),
    QT_TRANSLATE_NOOP("ShownText", "The path is a symbolic link, and links are never followed."),
    QT_TRANSLATE_NOOP("ShownText", "The path leads through a symbolic link, and links are never followed."),
};

// Sentences that a message may carry after a known text, each translated on its own.
constexpr const char* AppendedSentences[] = {
    QT_TRANSLATE_NOOP("ShownText", "Or tick \"Strong encryption\", which takes any password."),
};

// Texts that arrive with numbers or a path filled in for %1, %2...: an incoming text that matches
// one is shown as its translation with the same values in their places.
constexpr const char* Formatted[] = {
    QT_TRANSLATE_NOOP("ShownText",
                      "A strong file in the list asks for a key that takes %1 MiB of memory and %2 passes to derive, "
                      "more than Quorrix uses for its own files: roughly %3 seconds for each such key, and up to %4 "
                      "of them in this run. A file made to slow your computer down asks for this too.\r\rDerive such "
                      "keys in this run? With No, those files are left as they were."),
    QT_TRANSLATE_NOOP("ShownText",
                      "Not decrypted: its key takes %1 MiB of memory and %2 passes to derive, and this run was told "
                      "not to derive such keys. The file was left as it was."),
    QT_TRANSLATE_NOOP("ShownText",
                      "Not decrypted: its key takes %1 MiB of memory and %2 passes to derive, more than Quorrix uses; "
                      "such keys are derived only when allowed (quorrix-cli --allow-costly-files). The file was left "
                      "as it was."),
    QT_TRANSLATE_NOOP("ShownText",
                      "Not decrypted: its key takes %1 MiB of memory and %2 passes to derive, and this run already "
                      "derived %3 such keys, the most one run derives. The file was left as it was."),
    QT_TRANSLATE_NOOP("ShownText", "The folder of the sample files could not be opened: %1"),
};

QString translated(const QString& text)
{
    return QCoreApplication::translate(Context, text.toUtf8().constData());
}

bool hasTranslation(const QString& text)
{
    return translated(text) != text;
}

// The placeholder at `at` ("%1" to "%9"): its number, or 0.
int placeholderAt(const QString& text, qsizetype at)
{
    if (at + 1 < text.size() && text[at] == u'%' && text[at + 1] >= u'1' && text[at + 1] <= u'9') {
        return text[at + 1].unicode() - u'0';
    }
    return 0;
}

// One of the Formatted templates as a pattern: its text before the first placeholder, which every
// matching text begins with, and an expression that takes the values out.
struct Template
{
    QString source;
    QString lead;
    QRegularExpression expression;
    QList<int> numbers; // the placeholders' numbers, in the order they stand
};

const std::vector<Template>& templates()
{
    static const std::vector<Template> all = [] {
        std::vector<Template> made;
        for (const char* text : Formatted) {
            Template t;
            t.source = QString::fromUtf8(text);
            QString expression = QStringLiteral("^");
            qsizetype literalStart = 0;
            for (qsizetype at = 0; at < t.source.size(); ++at) {
                if (const int number = placeholderAt(t.source, at)) {
                    const QString literal = t.source.mid(literalStart, at - literalStart);
                    if (t.numbers.isEmpty()) {
                        t.lead = literal;
                    }
                    expression += QRegularExpression::escape(literal) + QStringLiteral("(.*?)");
                    t.numbers << number;
                    literalStart = at + 2;
                    ++at;
                }
            }
            expression += QRegularExpression::escape(t.source.mid(literalStart)) + u'$';
            t.expression = QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption);
            made.push_back(std::move(t));
        }
        return made;
    }();
    return all;
}

// A text made from one of the Formatted templates, shown as the template's translation with the
// text's values in their places (in one pass, so a value that holds "%1" stays as it is).
std::optional<QString> formatted(const QString& text)
{
    for (const Template& t : templates()) {
        if (!text.startsWith(t.lead)) {
            continue;
        }
        const QRegularExpressionMatch match = t.expression.match(text);
        if (!match.hasMatch()) {
            continue;
        }
        QStringList values(9);
        for (int i = 0; i < t.numbers.size(); ++i) {
            values[t.numbers[i] - 1] = match.captured(i + 1);
        }
        const QString translation = translated(t.source);
        QString shown;
        for (qsizetype at = 0; at < translation.size(); ++at) {
            if (const int number = placeholderAt(translation, at)) {
                shown += values[number - 1];
                ++at;
            } else {
                shown += translation[at];
            }
        }
        return shown;
    }
    return std::nullopt;
}

// A text followed by one of the AppendedSentences: the text (through `show`) and the sentence,
// each translated on its own.
template <typename Show>
std::optional<QString> withAppendedSentence(const QString& text, Show show)
{
    for (const char* source : AppendedSentences) {
        const QString sentence = u' ' + QString::fromUtf8(source);
        if (text.size() > sentence.size() && text.endsWith(sentence)) {
            return show(text.chopped(sentence.size())) + u' ' + translated(sentence.mid(1));
        }
    }
    return std::nullopt;
}

} // namespace

QString status(const QString& text)
{
    if (text.isEmpty() || hasTranslation(text)) {
        return translated(text);
    }
    if (const std::optional<QString> shown = formatted(text)) {
        return *shown;
    }
    if (const std::optional<QString> shown = withAppendedSentence(text, status)) {
        return *shown;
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
    if (hasTranslation(text)) {
        return translated(text);
    }
    if (const std::optional<QString> shown = formatted(text)) {
        return *shown;
    }
    if (const std::optional<QString> shown = withAppendedSentence(text, message)) {
        return *shown;
    }
    return text;
}

} // namespace ShownText
