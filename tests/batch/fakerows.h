#pragma once

#include "batch/batchrows.h"
#include "common/guardedprocedure.h"

#include <QStringList>

#include <functional>
#include <vector>

// The list's rows in memory. Every status written is kept in the row's history, so a test sees the
// progress texts that a later status replaced, and a renamed file's new path replaces the row's.
// A row number beyond the end throws, as the window's list does.
class FakeRows final : public BatchRows
{
public:
    struct Row
    {
        QString text;
        QString status;
        QStringList history;
    };

    void add(const QString& path) { rows.push_back({path, {}, {}}); }
    void removeFrom(int row)
    {
        rows.resize(static_cast<std::size_t>(row - 1));
        if (current > rowCount()) {
            current = 0;
        }
    }

    int rowCount() const override { return static_cast<int>(rows.size()); }
    QString rowText(int row) const override { return at(row).text; }
    QString rowStatus(int row) const override { return at(row).status; }
    void setCurrentItem(int row) override
    {
        at(row);
        current = row;
    }
    void setCurrentItemStatus(const QString& status) override
    {
        if (current < 1 || current > rowCount()) {
            return;
        }
        Row& row = rows[static_cast<std::size_t>(current - 1)];
        row.status = status;
        row.history << status;
        if (onStatus) {
            onStatus(status);
        }
    }
    void setCurrentItemPath(const QString& path) override
    {
        if (current >= 1 && current <= rowCount()) {
            rows[static_cast<std::size_t>(current - 1)].text = path;
        }
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Row& row : rows) {
            out << row.text;
        }
        return out;
    }

    QStringList statuses() const
    {
        QStringList out;
        for (const Row& row : rows) {
            out << row.status;
        }
        return out;
    }

    std::vector<Row> rows;
    int current = 0;
    // Called after every status write, as if another program acted right then.
    std::function<void(const QString&)> onStatus;

private:
    const Row& at(int row) const
    {
        if (row < 1 || row > rowCount()) {
            failStatement(QStringLiteral("Subscript out of range"));
        }
        return rows[static_cast<std::size_t>(row - 1)];
    }
};
