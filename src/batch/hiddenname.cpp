#include "batch/hiddenname.h"

#include "common/pathtext.h"
#include "engine/textcipher.h"


namespace HiddenName {

std::optional<QString> hide(const QString& fileName)
{
    QString hex = TextCipher::encrypt(fileName);
    if (TextCipher::decrypt(hex) != fileName) {
        return std::nullopt;
    }
    return hex;
}

std::optional<QString> restore(const QString& firstPart)
{
    if (!isHexForm(firstPart)) {
        return std::nullopt;
    }
    QString name = TextCipher::decrypt(firstPart);
    if (!isPlainFileName(name)) {
        return std::nullopt;
    }
    // Only a part that hiding the decoded name gives back was made here: the decoding reads any hex
    // leniently, so a user's "2023_enc" would otherwise decode to some other name ("2"). The digits'
    // case does not count: copy tools and case-folding file systems turn "DBA5" into "dba5".
    if (QString::compare(TextCipher::encrypt(name), firstPart, Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    return name;
}

bool isHexForm(QStringView text)
{
    if (text.size() < 2 || text.size() % 2 != 0) {
        return false;
    }
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        const bool hexDigit = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hexDigit && c != u' ') {
            return false;
        }
    }
    return true;
}

bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    // "/" separates on every platform we build for; on Windows "\" does too.
    return !name.contains(u'/') && !name.contains(PathText::Separator) && !name.contains(QChar(u'\0'));
}

} // namespace HiddenName
