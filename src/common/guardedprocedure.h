#pragma once

#include "common/errorreporter.h"

#include <QString>

#include <exception>
#include <stdexcept>
#include <utility>

// A failure of one statement of a guarded procedure. Anything derived from std::exception
// counts as a failure; this type carries a description written by the program itself.
class StatementFailure : public std::runtime_error
{
public:
    explicit StatementFailure(const QString& description);
    QString description() const { return QString::fromUtf8(what()); }
};

[[noreturn]] void failStatement(const QString& description);

// Runs the numbered statements of one of the program's guarded procedures. A statement that
// fails is reported once, with the procedure's identifier and the statement's number, and the
// procedure goes on with the next statement; the failed one is not retried. A failing test counts
// as true, so the procedure goes on with the statements the test guards. The guard stays armed,
// so every later failure is reported the same way.
//
//     GuardedProcedure proc(reporter, "in Module.Procedure ");
//     proc.step(100, [&] { doSomething(); });
//     if (proc.test(102, [&] { return ready(); })) { proc.step(104, [&] { ... }); }
class GuardedProcedure
{
public:
    GuardedProcedure(ErrorReporter& reporter, QString procedureId);

    int failureCount() const { return m_failures; }

    // True when the statement ran to its end.
    template <typename Statement>
    bool step(int line, Statement&& statement)
    {
        try {
            std::forward<Statement>(statement)();
            return true;
        } catch (const std::exception& e) {
            report(line, e);
        } catch (...) {
            reportUnknown(line);
        }
        return false;
    }

    // The condition's value; a failure while evaluating it counts as true.
    template <typename Condition>
    bool test(int line, Condition&& condition)
    {
        try {
            return static_cast<bool>(std::forward<Condition>(condition)());
        } catch (const std::exception& e) {
            report(line, e);
        } catch (...) {
            reportUnknown(line);
        }
        return true;
    }

private:
    void report(int line, const std::exception& failure);
    void reportUnknown(int line);

    ErrorReporter& m_reporter;
    QString m_procedureId;
    int m_failures = 0;
};
