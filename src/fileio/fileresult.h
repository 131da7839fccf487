#pragma once

#include "fileio/filefailure.h"

#include <QString>

#include <utility>
#include <variant>

// Why a file operation failed: the reason shown to the user (the system's description, or one of
// the program's texts in FileFailure) and, where a system call failed, its error number, so that a
// caller can tell a full disk or a lack of descriptors (ENOSPC, EMFILE...) without reading the text.
struct FileError
{
    // 0 when the reason is the program's own (a link on the way, a changed file...).
    int errnoValue = 0;
    QString reason;

    // The failure of a system call, with the system's description.
    static FileError ofErrno(int error) { return {error, FileFailure::describe(error)}; }
    // A failure that the program itself tells (errnoValue, where one stands behind it, may be given).
    static FileError because(const QString& reason, int error = 0) { return {error, reason}; }
};

// The answer of a file operation: its value, or why it has none.
template <class T>
class FileResult
{
public:
    FileResult(T value)
        : m_answer(std::in_place_index<0>, std::move(value))
    {
    }
    FileResult(FileError error)
        : m_answer(std::in_place_index<1>, std::move(error))
    {
    }

    bool ok() const { return m_answer.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    const T& value() const& { return std::get<0>(m_answer); }
    T&& value() && { return std::get<0>(std::move(m_answer)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    // The failure; only when !ok().
    const FileError& error() const { return std::get<1>(m_answer); }

private:
    std::variant<T, FileError> m_answer;
};

// The answer of a file operation that has no value: done, or why not.
template <>
class FileResult<void>
{
public:
    FileResult() = default;
    FileResult(FileError error)
        : m_failed(true)
        , m_error(std::move(error))
    {
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }

    // The failure; empty when ok().
    const FileError& error() const { return m_error; }

private:
    bool m_failed = false;
    FileError m_error;
};

using FileStatus = FileResult<void>;
