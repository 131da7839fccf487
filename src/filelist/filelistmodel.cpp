#include "filelist/filelistmodel.h"

#include <algorithm>

FileListModel::FileListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void FileListModel::addColumn(const QString& title)
{
    const int column = static_cast<int>(m_columns.size());
    beginInsertColumns({}, column, column);
    m_columns.append(title);
    endInsertColumns();
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

int FileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    // Over either cell a row's tool tip shows what the columns may cut: the full path, and the
    // status below it once there is one.
    if (role == Qt::ToolTipRole) {
        return row.progress.isEmpty() ? row.text : row.text + u'\n' + row.progress;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return {};
    }
    switch (index.column()) {
    case TextColumn:
        return row.text;
    case ProgressColumn:
        return row.progress;
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns.size()) {
        return {};
    }
    return m_columns.at(section);
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // No drag flag: reordering is the window's own gesture, never a drag-and-drop transfer.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void FileListModel::AddFileRow(const QString& path)
{
    const int row = count();
    beginInsertRows({}, row, row);
    m_rows.push_back({path, {}});
    endInsertRows();
}

void FileListModel::addFileRows(const QStringList& paths)
{
    if (paths.isEmpty()) {
        return;
    }
    const int first = count();
    beginInsertRows({}, first, first + static_cast<int>(paths.size()) - 1);
    // Grow geometrically: an exact reserve would reallocate on every chunk a folder walk appends.
    const std::size_t needed = m_rows.size() + static_cast<std::size_t>(paths.size());
    if (needed > m_rows.capacity()) {
        m_rows.reserve(std::max(needed, m_rows.capacity() * 2));
    }
    for (const QString& path : paths) {
        m_rows.push_back({path, {}});
    }
    endInsertRows();
}

bool FileListModel::isRow(int row) const
{
    return row >= 0 && row < count();
}

QString FileListModel::text(int row) const
{
    return isRow(row) ? m_rows[static_cast<std::size_t>(row)].text : QString();
}

QString FileListModel::progress(int row) const
{
    return isRow(row) ? m_rows[static_cast<std::size_t>(row)].progress : QString();
}

void FileListModel::setText(int row, const QString& text)
{
    if (!isRow(row)) {
        return;
    }
    m_rows[static_cast<std::size_t>(row)].text = text;
    cellChanged(row, TextColumn);
}

void FileListModel::setProgress(int row, const QString& progress)
{
    if (!isRow(row)) {
        return;
    }
    Row& target = m_rows[static_cast<std::size_t>(row)];
    // The batch run writes the same percentage many times over; a repaint per write is wasted.
    if (target.progress == progress) {
        return;
    }
    target.progress = progress;
    cellChanged(row, ProgressColumn);
}

void FileListModel::swapTexts(int a, int b)
{
    if (!isRow(a) || !isRow(b) || a == b) {
        return;
    }
    std::swap(m_rows[static_cast<std::size_t>(a)].text, m_rows[static_cast<std::size_t>(b)].text);
    // Two notifications rather than one spanning range: the rows may lie far apart.
    cellChanged(a, TextColumn);
    cellChanged(b, TextColumn);
}

bool FileListModel::IsInList(const QString& path) const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [&](const Row& row) { return row.text == path; });
}

void FileListModel::removeFileRow(int row)
{
    if (!isRow(row)) {
        return;
    }
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void FileListModel::clear()
{
    if (m_rows.empty()) {
        return;
    }
    beginRemoveRows({}, 0, count() - 1);
    m_rows.clear();
    endRemoveRows();
}

void FileListModel::cellChanged(int row, int column)
{
    // A cell of a column that has not been added yet is not visible to views; there is nothing to announce.
    if (column >= columnCount()) {
        return;
    }
    // The row's tool tip shows both cells. Views ask for a tool tip when they show it, so the
    // changed cell's notice names the role and the other cell needs no notice of its own.
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
}
