/*
 * Formats the run's progress line from RunProgressFigures. runProgressLine builds its parts with
 * humanBytes and clockTime and joins them with commas. Given a width, it drops parts from the end
 * until the line fits.
 */
#include "cli/runprogressline.h"

#include <QStringList>

#include <cmath>

namespace {

// The rate is not shown before this much of the run has passed.
constexpr qint64 RateShownAfterMs = 1000;

} // namespace

QString humanBytes(qint64 bytes)
{
    if (bytes < 1024) {
        // A negative count reads "0 B".
        return QString::number(std::max<qint64>(bytes, 0)) + QStringLiteral(" B");
    }
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    // For example, 1,572,864 bytes is 1536.0 KiB, which passes 1023.95, so it divides once more
    // and prints "1.5 MiB".
    double value = double(bytes) / 1024.0;
    std::size_t unit = 0;
    // Pick the unit after rounding, so that 1023.96 KiB reads "1.0 MiB", not "1024.0 KiB".
    while (value >= 1023.95 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 1) + u' ' + QLatin1String(units[unit]);
}

QString clockTime(qint64 seconds)
{
    seconds = std::max<qint64>(seconds, 0);
    const qint64 hours = seconds / 3600;
    // 3725 seconds gives 1 hour, 2 minutes and 5 seconds, printed "1:02:05".
    const qint64 minutes = seconds / 60 % 60;
    const QString secondsText = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours == 0) {
        return QString::number(minutes) + u':' + secondsText;
    }
    return QString::number(hours) + u':' + QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0')) + u':' +
           secondsText;
}

QString runProgressLine(const RunProgressFigures& figures, int width)
{
    QStringList parts;
    parts << QStringLiteral("%1 of %2 files").arg(figures.filesDone).arg(figures.filesTotal);
    parts << humanBytes(figures.bytesDone) + QStringLiteral(" of ") + humanBytes(figures.bytesTotal);
    if (figures.elapsedMs >= RateShownAfterMs && figures.bytesDone > 0) {
        // bytesDone > 0 and elapsedMs ≥ 1000 keep perSecond above zero, so the division below is
        // safe. Rounding up makes a fraction of a second left show "0:01".
        const double perSecond = double(figures.bytesDone) * 1000.0 / double(figures.elapsedMs);
        parts << humanBytes(qint64(std::llround(perSecond))) + QStringLiteral("/s");
        const qint64 left = std::max<qint64>(figures.bytesTotal - figures.bytesDone, 0);
        parts << clockTime(qint64(std::ceil(double(left) / perSecond))) + QStringLiteral(" left");
    }
    QString line = parts.join(QStringLiteral(", "));
    if (width <= 0) {
        return line;
    }
    // One column stays free: a line that fills the last column wraps on some terminals.
    const qsizetype room = width - 1;
    // The file count is never dropped. If it alone is too long, left cuts it, and a width of 1
    // yields an empty line.
    while (line.size() > room && parts.size() > 1) {
        parts.removeLast();
        line = parts.join(QStringLiteral(", "));
    }
    return line.left(std::max<qsizetype>(room, 0));
}
