#pragma once

#include "batch/batchoptions.h"

// The window's choices as plain fields that a test (or a yield inside the run) can change.
class FakeOptions final : public BatchOptions
{
public:
    bool encryptSelected() const override { return encrypt; }
    bool decryptSelected() const override { return decrypt; }
    bool nameOptionSelected() const override { return nameOption; }
    QString passwordText() const override
    {
        ++passwordReads;
        return password;
    }

    void setMode(bool encrypting)
    {
        encrypt = encrypting;
        decrypt = !encrypting;
    }

    bool encrypt = true;
    bool decrypt = false;
    bool nameOption = false;
    QString password = QStringLiteral("s3cret");
    mutable int passwordReads = 0;
};
