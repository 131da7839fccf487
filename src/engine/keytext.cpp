/*
 * Builds a password's key text directly in guarded memory, hands it out as an uncopied view, and
 * counts every object made and still alive.
 */
#include "engine/keytext.h"

#include "engine/textcipher.h"

#include <QChar>

KeyText::KeyText(const QString& password)
    : m_units(std::size_t(TextCipher::encryptedLength(password)) * sizeof(QChar))
{
    // The buffer is sized by encryptedLength first, so a password of 5 codes gets 12 units, 24
    // bytes, which encryptInto fills exactly.
    TextCipher::encryptInto(password, reinterpret_cast<QChar*>(m_units.data()));
    ++s_made;
    ++s_alive;
}

KeyText::~KeyText()
{
    --s_alive;
}

QString KeyText::text() const
{
    if (m_units.isEmpty()) {
        return QString();
    }
    return QString::fromRawData(reinterpret_cast<const QChar*>(m_units.data()),
                                qsizetype(m_units.size() / sizeof(QChar)));
}
