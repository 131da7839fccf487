#pragma once

#include <QString>

// The choices the batch run reads from the window. The mode and the name option are read anew for
// every row, so a change during a run affects the rows that follow; the password is read once.
class BatchOptions
{
public:
    virtual ~BatchOptions() = default;

    // Option1, "Encrypt".
    virtual bool encryptSelected() const = 0;
    // Option2, "Decrypt".
    virtual bool decryptSelected() const = 0;
    // Option4, "Encrypt contents of files and filename".
    virtual bool nameOptionSelected() const = 0;
    // The text of the password box Text1.
    virtual QString passwordText() const = 0;
};
