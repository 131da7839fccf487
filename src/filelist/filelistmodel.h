#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <vector>

// The work queue: one row per file, holding the path exactly as it was added (column "File(s)")
// and the batch run's status text (column "Progress"). Rows are appended at the end only;
// duplicates are allowed. Rows are numbered from 0 here; the window speaks of them from 1.
//
// The columns themselves are added at start-up (addColumn), as the window's list does.
class FileListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { TextColumn = 0, ProgressColumn = 1 };

    explicit FileListModel(QObject* parent = nullptr);

    // Column headers, added in order at start-up.
    void addColumn(const QString& title);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Appends one row with an empty status. No check of any kind.
    void AddFileRow(const QString& path);
    // Appends many rows at once (one model notification): the fast path for large intakes.
    void addFileRows(const QStringList& paths);

    int count() const { return static_cast<int>(m_rows.size()); }
    // Row accessors ignore a row number outside the list (reads give an empty text).
    QString text(int row) const;
    QString progress(int row) const;
    void setText(int row, const QString& text);
    void setProgress(int row, const QString& progress);
    // Exchanges the paths of two rows; their status texts stay where they are.
    void swapTexts(int a, int b);

    // True when some row's path equals the text exactly (case-sensitive).
    bool IsInList(const QString& path) const;

    void removeFileRow(int row);
    void clear();

private:
    bool isRow(int row) const;
    void cellChanged(int row, int column);

    struct Row
    {
        QString text;
        QString progress;
    };
    std::vector<Row> m_rows;
    QStringList m_columns;
};
