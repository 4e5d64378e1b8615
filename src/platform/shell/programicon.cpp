/*
 * Draws the icon in code through a stateless icon engine handed to QIcon. Painting works straight
 * on a given painter, and the pixmap route runs the same drawing on a transparent pixmap, so both
 * give one picture at whatever size is asked for.
 */
#include "platform/shell/programicon.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A blue square with rounded corners, as the splash's band, holding a stack
// of three white crates: the store the program keeps.
class TProgramIconEngine : public QIconEngine {
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The largest centred square: a 48 by 32 rect gives side 32, starting 8 pixels in from the
        // left.
        const qreal side = qMin(rect.width(), rect.height());
        const QRectF square(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side,
                            side);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QLinearGradient ground(square.topLeft(), square.bottomRight());
        // Only the disabled mode turns grey; active and selected look like normal.
        const bool dim = mode == QIcon::Disabled;
        ground.setColorAt(0, dim ? QColor(0x90, 0x90, 0x90) : QColor(0x1f, 0x4e, 0x8c));
        ground.setColorAt(1, dim ? QColor(0xb0, 0xb0, 0xb0) : QColor(0x5b, 0x8f, 0xd0));
        QPainterPath frame;
        frame.addRoundedRect(square, side * 0.18, side * 0.18);
        painter->fillPath(frame, ground);
        const qreal u = side / 16.0;   // the drawing's unit: a sixteenth of the side
        const QColor crate(Qt::white);
        painter->setPen(Qt::NoPen);
        painter->setBrush(crate);
        auto box = [&](qreal x, qreal y, qreal w, qreal h) {
            painter->drawRect(QRectF(square.x() + x * u, square.y() + y * u, w * u, h * u));
        };
        // At side 32 the unit is 2, so this crate is 10 by 7 pixels, at 11, 6 within the square.
        box(5.5, 3, 5, 3.5);    // the top crate
        box(3, 7.5, 4.5, 3.5);  // the two below it
        box(8.5, 7.5, 4.5, 3.5);
        box(2.5, 12, 11, 1.5);  // the floor
        painter->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap p(size);
        // A new pixmap's content is undefined, and the drawing leaves the area outside the rounded
        // corners untouched.
        p.fill(Qt::transparent);
        QPainter painter(&p);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return p;
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64), QSize(128, 128)};
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("TProgramIconEngine"); }
    // With no fields to copy, a new engine equals this one.
    QIconEngine *clone() const override { return new TProgramIconEngine; }
};

} // namespace

namespace Shell {

QIcon ProgramIcon()
{
    // QIcon takes ownership of the engine.
    return QIcon(new TProgramIconEngine);
}

} // namespace Shell
