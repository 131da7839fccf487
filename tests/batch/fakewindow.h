#pragma once

#include "batch/batchrun.h"
#include "batch/batchsink.h"
#include "batch/batchsource.h"
#include "common/guardedprocedure.h"
#include "common/pathtext.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

// The window's list, controls, bar and busy state in memory, as the batch run sees them: the source
// of its rows and choices and the sink of its events. The sink keeps every outcome, and shows the
// events as the window does: every status shown is kept in the row's history (so a test sees the
// progress texts a later status replaced), a renamed file's new path replaces the row's, the bar
// gets the window's values and texts, and the texts of the boxes the window opens for the run are
// kept in order ("No files added.", a refused password, the costly-key question, "Done."). A row
// number beyond the end throws, as the window's list does.
class FakeWindow final : public BatchSource, public BatchSink
{
public:
    struct Row
    {
        QString text;
        QString status;
        QStringList history;
    };

    void add(const QString& path) { rows.push_back({path, {}, {}}); }
    // Removes the rows from `first` (counted from 0) to the end.
    void removeFrom(int first)
    {
        rows.resize(static_cast<std::size_t>(first));
        if (current >= rowCount()) {
            current = -1;
        }
    }

    // The source.
    int rowCount() const override { return static_cast<int>(rows.size()); }
    QString rowPath(int row) const override { return at(row).text; }
    bool encryptSelected() const override { return encrypt; }
    bool decryptSelected() const override { return decrypt; }
    bool nameOptionSelected() const override { return nameOption; }
    QString passwordText() const override
    {
        ++passwordReads;
        return password;
    }
    QString fallbackPassword() const override { return fallback; }
    bool strongSelected() const override { return strong; }
    bool renameBeforeStopping() const override { return renameFirst; }
    bool deriveCostlyKeys(const KeyCost& cost) override
    {
        messages << BatchRun::costlyKeyQuestion(cost);
        if (costlyAnswers.empty()) {
            return false; // the box's default answer
        }
        const bool answer = costlyAnswers.front();
        costlyAnswers.pop_front();
        return answer;
    }

    void setMode(bool encrypting)
    {
        encrypt = encrypting;
        decrypt = !encrypting;
    }

    // The sink.
    void rowComing(const RowStart& start) override
    {
        if (start.rowCount > 0) {
            barValues << (start.row + 1) * 100.0 / start.rowCount;
        }
        barTexts << BatchRun::ProcessingPrefix + PathText::GetFileName(start.path);
    }
    void busyChanged(bool busy) override { ++(busy ? busyBegins : busyEnds); }
    void rowStarted(const RowStart& start) override
    {
        at(start.row);
        current = start.row;
        started << start;
    }
    void rowProgress(const RowProgress& progress) override
    {
        progressEvents << progress;
        show(progress.status);
    }
    void rowFinished(const RowOutcome& outcome) override
    {
        outcomes.push_back(outcome);
        events << QStringLiteral("finished %1").arg(outcome.row);
        if (outcome.kind == RowOutcome::Kind::Stopped || outcome.kind == RowOutcome::Kind::NotProcessed) {
            return;
        }
        // A row of a group is reported after later rows started: it is found by its number.
        if (outcome.row < 0 || outcome.row >= rowCount()) {
            return;
        }
        if (rows[std::size_t(outcome.row)].status != outcome.status) {
            show(outcome.row, outcome.status);
        }
        if (!outcome.newPath.isEmpty()) {
            rows[std::size_t(outcome.row)].text = outcome.newPath;
        }
    }
    void passwordRefused(PasswordRefusal reason) override { messages << BatchRun::refusalText(reason); }
    void errorReported(const RunError& error) override
    {
        reports.push_back(error);
        events << QStringLiteral("report %1").arg(error.row);
        if (onReport) {
            onReport(error);
        }
    }
    void runFinished(RunEnd end) override
    {
        ends << end;
        if (end == RunEnd::Completed) {
            barValues << 0.0;
            barTexts << BatchRun::IdleBarText;
            messages << BatchRun::DoneMessage;
        } else if (end == RunEnd::NoFiles) {
            messages << BatchRun::NoFilesMessage;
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
    QList<RowOutcome::Kind> kinds() const
    {
        QList<RowOutcome::Kind> out;
        for (const RowOutcome& outcome : outcomes) {
            out << outcome.kind;
        }
        return out;
    }
    QString barText() const { return barTexts.isEmpty() ? QString() : barTexts.last(); }
    bool busy() const { return busyBegins > busyEnds; }

    // The rows, the current item (-1: none) and the choices.
    std::vector<Row> rows;
    int current = -1;
    bool encrypt = true;
    bool decrypt = false;
    bool nameOption = false;
    QString password = QStringLiteral("s3cret");
    bool renameFirst = false;
    bool strong = false;
    QString fallback = BatchRun::FallbackPassword;
    mutable int passwordReads = 0;
    // Called after every status shown, as if another program acted right then.
    std::function<void(const QString&)> onStatus;
    // Called for every error report, as the window opens its box.
    std::function<void(const RunError&)> onReport;
    // The answers to the costly-key question, in order; none left: No.
    std::deque<bool> costlyAnswers;

    // What the run reported.
    QList<double> barValues;
    QStringList barTexts;
    int busyBegins = 0;
    int busyEnds = 0;
    QList<RowStart> started;
    QList<RowProgress> progressEvents;
    std::vector<RowOutcome> outcomes;
    QList<RunEnd> ends;
    // The boxes' texts, and the run's failed steps.
    QStringList messages;
    std::vector<RunError> reports;
    // "finished N" and "report N" in the order they came.
    QStringList events;

private:
    const Row& at(int row) const
    {
        if (row < 0 || row >= rowCount()) {
            failStatement(QStringLiteral("Subscript out of range"));
        }
        return rows[static_cast<std::size_t>(row)];
    }
    void show(const QString& status) { show(current, status); }
    void show(int index, const QString& status)
    {
        if (index < 0 || index >= rowCount()) {
            return;
        }
        Row& row = rows[static_cast<std::size_t>(index)];
        row.status = status;
        row.history << status;
        if (onStatus) {
            onStatus(status);
        }
    }
};
