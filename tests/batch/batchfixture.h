#pragma once

// What the batch run's tests share: real files in a temporary folder, the window's parts around one
// run with the real file cipher, a small file system to fill up, and files encrypted beforehand.

#include "batch/batchrun.h"
#include "common/pathtext.h"
#include "engine/clsbinaryencryptor.h"
#include "engine/modcrypt.h"
#include "fakewindow.h"
#include "fileio/filereplacement.h"
#include "scriptedyielder.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QtTest>

#include <sys/mount.h>

#include <utility>


inline QString hexOf(const QString& text)
{
    return modCrypt::Crypt(QStringLiteral("E"), modCrypt::CryptKey, text, modCrypt::CryptSeed);
}

inline QString hiddenNameOf(const QString& name)
{
    return hexOf(name) + QStringLiteral("_enc");
}

// Bytes of every value, so a cipher slip anywhere in the byte range shows.
inline QByteArray sampleBytes(int size, int salt)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + salt) & 0xFF);
    }
    return bytes;
}

inline QByteArray headerFor(const QString& password)
{
    const QString key = hexOf(password);
    return "ENC" + QByteArray::number(key.size()) + "_" + key.toLatin1();
}

inline QStringList entries(const QString& folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    names.sort();
    return names;
}

// The window's parts around one run, with the real file cipher wired as the window wires it (or
// one whose disk fills up, for the tests that need it).
struct Harness
{
    explicit Harness(FileReplacement::Writer writer = &FileReplacement::writeAll)
        : EN(std::move(writer))
    {
        EN.setYielder(&yielder);
    }

    // Every file is a group of its own, as a file bigger than a group's budget is: its content is
    // in place, and its done status shown, before its rename.
    void keepOwnPaths()
    {
        CommitGroup::Budget budget;
        budget.bytes = -1;
        run.setGroupBudget(budget);
    }

    // Yields that happen while the bar names this file.
    int yieldsFor(const QString& fileName)
    {
        return list.barText() == BatchRun::ProcessingPrefix + fileName ? ++m_yieldsPerText[fileName] : 0;
    }

    FakeWindow list;
    ScriptedYielder yielder;
    clsBinaryEncryptor EN;
    BatchRun run{list, list, yielder, EN};

private:
    QHash<QString, int> m_yieldsPerText;
};

// A small tmpfs mounted over a folder for the life of the object: the real way to fill a disk up or
// to make a folder read-only even for root. Mounting needs root with the right to mount; without
// it mounted() is false and the test skips or falls back.
class ScratchMount
{
public:
    ScratchMount(const QString& folder, const char* options)
        : m_folder(QFile::encodeName(folder))
    {
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options) == 0;
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    ~ScratchMount()
    {
        if (m_mounted) {
            ::umount2(m_folder.constData(), MNT_DETACH);
        }
    }

    bool mounted() const { return m_mounted; }
    bool makeReadOnly()
    {
        return ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// Encrypts a file directly with the cipher, as an earlier run would have.
inline void encryptWith(const QString& path, const QString& password)
{
    clsBinaryEncryptor en;
    QString message;
    QVERIFY2(en.EncryptFile(path, path, hexOf(password), message), qPrintable(en.lastFailure()));
}

