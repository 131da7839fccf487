#pragma once

#include <QStringList>

class FileListModel;
class Yielder;

// Appends the paths that a folder expansion produces to the list in chunks: one model
// notification per chunk instead of per row, and a chance for the window to repaint between
// chunks, so a tree of many thousand files neither slows the list nor freezes the window.
class RowAppender
{
public:
    RowAppender(FileListModel& list, Yielder& yielder);
    ~RowAppender();

    void add(const QString& path);
    void flush();

    static constexpr qsizetype ChunkRows = 2048;

private:
    FileListModel& m_list;
    Yielder& m_yielder;
    QStringList m_pending;
};
