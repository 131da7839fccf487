#pragma once

#include "batch/batchsource.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

struct StrongParameters;

// Which strong files' keys one run may derive. A strong file names the cost of its key (passes
// and memory), and a file made to hurt can name a lot: up to what Quorrix writes every key is
// derived; above it only as the run's policy says (derive, refuse, or ask once per run) and at
// most MaxKeys distinct ones per run. The batch run and the command line's reading commands
// admit keys through the same rules, with the same statuses for the files refused.
class CostlyKeyAdmission
{
public:
    // The most a key may cost (passes, memory in KiB) before it counts as costly; Quorrix's own:
    // 3 passes over 256 MiB.
    struct Bound
    {
        quint32 passes = 3;
        quint32 memoryKiB = 256 * 1024;
    };
    // Distinct costly keys one run derives at most.
    static constexpr int MaxKeys = 8;

    // The policy is read whenever a costly key comes; `ask` is the question of CostlyKeys::Ask,
    // put once per run before the first such key (none answers no).
    using Policy = std::function<BatchSource::CostlyKeys()>;
    using Ask = std::function<bool(const BatchSource::KeyCost& cost)>;
    CostlyKeyAdmission(Policy policy, Ask ask, const Bound& bound);
    // Quorrix's own bound.
    explicit CostlyKeyAdmission(Policy policy, Ask ask = {});

    // Empty when a key for these parameters may be derived (and is then counted); else the status
    // of the refused file (BatchRun::CostlyKeyDeclined, CostlyKeyNotAllowed or CostlyKeyTooMany,
    // filled in).
    QString admit(const StrongParameters& parameters);

private:
    Policy m_policy;
    Ask m_ask;
    Bound m_bound;
    // The costly keys let through (by parameters), and the answer to the question once asked.
    QSet<QByteArray> m_admitted;
    std::optional<bool> m_answer;
};
