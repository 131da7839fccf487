/*
 * Turns a description into a thrown statement failure, and reports each failure a guarded
 * procedure catches. Each report counts one failure and passes the procedure's identifier, the
 * statement's number and the description to the reporter.
 */
#include "common/guardedprocedure.h"

StatementFailure::StatementFailure(const QString& description)
    : std::runtime_error(description.toStdString())
{
}

void failStatement(const QString& description)
{
    throw StatementFailure(description);
}

GuardedProcedure::GuardedProcedure(ErrorReporter& reporter, QString procedureId)
    : m_reporter(reporter)
    , m_procedureId(std::move(procedureId))
{
}

void GuardedProcedure::report(int line, const std::exception& failure)
{
    ++m_failures;
    m_reporter.ReportError(m_procedureId, line, QString::fromUtf8(failure.what()));
}

void GuardedProcedure::reportUnknown(int line)
{
    ++m_failures;
    m_reporter.ReportError(m_procedureId, line, QStringLiteral("Unknown error"));
}
