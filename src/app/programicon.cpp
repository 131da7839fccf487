/*
 * Draws the program icon with QPainter on a 32-unit grid scaled to the requested size;
 * makeProgramIcon renders it into transparent pixmaps at six pixel sizes and gathers them in one
 * QIcon, from which the platform picks the nearest size.
 */
#include "app/programicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap's pixels are undefined, so it is cleared to transparent first and the corners
    // outside the sheet stay see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintProgramIcon(p, size);
    return pixmap;
}

} // namespace

QIcon makeProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        icon.addPixmap(drawIcon(size));
    }
    return icon;
}

void paintProgramIcon(QPainter& p, qreal size)
{
    p.setRenderHint(QPainter::Antialiasing);
    // Every coordinate below is on a 32-unit grid; at size 64, s is 2, so the fold corner at (20,
    // 2) lands at (40, 4).
    const qreal s = size / 32.0;

    // The sheet with a folded corner.
    QPainterPath sheet;
    sheet.moveTo(5 * s, 2 * s);
    sheet.lineTo(20 * s, 2 * s);
    sheet.lineTo(26 * s, 8 * s);
    sheet.lineTo(26 * s, 30 * s);
    sheet.lineTo(5 * s, 30 * s);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(0x4a, 0x55, 0x68), 1.2 * s));
    p.setBrush(QColor(0xf4, 0xf6, 0xfa));
    p.drawPath(sheet);
    // The fold's two edges are drawn over the filled sheet, so they show on top of it.
    p.drawLine(QPointF(20 * s, 2 * s), QPointF(20 * s, 8 * s));
    p.drawLine(QPointF(20 * s, 8 * s), QPointF(26 * s, 8 * s));

    // The padlock: a shackle and a body.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x1f, 0x6f, 0xb2), 2.6 * s, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree, so 0 to 180 * 16 draws the shackle's upper half.
    p.drawArc(QRectF(10.5 * s, 9 * s, 11 * s, 12 * s), 0, 180 * 16);
    p.drawLine(QPointF(10.5 * s, 15 * s), QPointF(10.5 * s, 18 * s));
    p.drawLine(QPointF(21.5 * s, 15 * s), QPointF(21.5 * s, 18 * s));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0xb2));
    p.drawRoundedRect(QRectF(8 * s, 17 * s, 16 * s, 11 * s), 2 * s, 2 * s);
    // The keyhole is painted in the sheet's colour over the filled body.
    p.setBrush(QColor(0xf4, 0xf6, 0xfa));
    p.drawEllipse(QPointF(16 * s, 21.5 * s), 1.8 * s, 1.8 * s);
    p.drawRect(QRectF(15.3 * s, 22 * s, 1.4 * s, 3.5 * s));
}
