#include "clsbinaryencryptor.h"

#include "yielder.h"

// Placeholder until the streaming implementation lands.
clsBinaryEncryptor::clsBinaryEncryptor(QObject* parent)
    : QObject(parent)
{
}

clsBinaryEncryptor::~clsBinaryEncryptor() = default;

bool clsBinaryEncryptor::SaveBinaryArray(const QString&, const QByteArray&, bool, const QString&)
{
    return false;
}

std::optional<QByteArray> clsBinaryEncryptor::ReadBinaryArray(const QString&)
{
    return std::nullopt;
}

bool clsBinaryEncryptor::EncryptFile(const QString&, const QString&, const QString&, QString&)
{
    return false;
}

bool clsBinaryEncryptor::DecryptFile(const QString&, const QString&, const QString&, QString&)
{
    return false;
}
