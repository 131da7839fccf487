/*
 * Buffers paths and hands them to the list model in chunks of ChunkRows; the destructor flushes
 * whatever remains.
 */
#include "app/rowappender.h"

#include "common/yielder.h"
#include "filelist/filelistmodel.h"

RowAppender::RowAppender(FileListModel& list, Yielder& yielder)
    : m_list(list)
    , m_yielder(yielder)
{
}

RowAppender::~RowAppender()
{
    flush();
}

void RowAppender::add(const QString& path)
{
    m_pending.append(path);
    if (m_pending.size() >= ChunkRows) {
        flush();
        // The yield comes only after a full chunk, never on the final flush.
        m_yielder.yieldToEvents();
    }
}

void RowAppender::flush()
{
    if (!m_pending.isEmpty()) {
        m_list.addFileRows(m_pending);
        m_pending.clear();
    }
}
