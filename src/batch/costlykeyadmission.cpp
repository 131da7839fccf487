/*
 * Decides per strong file whether its key may be derived. Keys within the bound always pass
 * uncounted; costly ones are counted by run salt and cost, checked against the per-run cap, then
 * the policy, which may ask once and reuse that answer.
 */
#include "batch/costlykeyadmission.h"

#include "batch/batchrun.h"
#include "crypto/strongparameters.h"

#include <algorithm>
#include <utility>

CostlyKeyAdmission::CostlyKeyAdmission(Policy policy, Ask ask, const Bound& bound)
    : m_policy(std::move(policy))
    , m_ask(std::move(ask))
    , m_bound(bound)
{
}

CostlyKeyAdmission::CostlyKeyAdmission(Policy policy, Ask ask)
    : CostlyKeyAdmission(std::move(policy), std::move(ask), Bound())
{
}

QString CostlyKeyAdmission::admit(const StrongParameters& parameters)
{
    if (parameters.passes <= m_bound.passes && parameters.memoryKiB <= m_bound.memoryKiB) {
        return QString();
    }
    // The same salt and cost name the same key, so repeated files of one key count once against
    // MaxKeys.
    QByteArray id(reinterpret_cast<const char*>(parameters.runSalt.data()), qsizetype(parameters.runSalt.size()));
    id += QByteArray::number(parameters.passes) + '/' + QByteArray::number(parameters.memoryKiB);
    if (m_admitted.contains(id)) {
        return QString();
    }
    // Rounded up: 262145 KiB gives 257 MiB.
    const qint64 mebibytes = (qint64(parameters.memoryKiB) + 1023) / 1024;
    const auto status = [&](const QString& text) {
        return BatchRun::costlyKeyStatus(text, mebibytes, parameters.passes);
    };
    // Checked before the policy, so even Allow stops at MaxKeys distinct keys.
    if (m_admitted.size() >= MaxKeys) {
        return status(BatchRun::CostlyKeyTooMany);
    }
    switch (m_policy()) {
    case BatchSource::CostlyKeys::Allow:
        break;
    case BatchSource::CostlyKeys::Refuse:
        return status(BatchRun::CostlyKeyNotAllowed);
    case BatchSource::CostlyKeys::Ask:
        if (!m_answer) {
            // About 1.5 GiB of memory passes a second here; the first such file names the cost.
            const qint64 seconds = std::max<qint64>(1, (mebibytes * parameters.passes + 750) / 1500);
            // With no question to put, the answer is no.
            m_answer = m_ask && m_ask(BatchSource::KeyCost{mebibytes, parameters.passes, seconds});
        }
        if (!*m_answer) {
            return status(BatchRun::CostlyKeyDeclined);
        }
        break;
    }
    m_admitted.insert(id);
    return QString();
}
