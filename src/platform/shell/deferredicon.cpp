/*
 * Wraps a style's standard icon in an icon engine that at first holds only which picture is
 * wanted. Drawing, pixmap and size requests go through icon(), which asks the application's style
 * once and keeps the answer for later requests.
 */
#include "platform/shell/deferredicon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>

namespace {

class TDeferredStandardIcon : public QIconEngine {
public:
    explicit TDeferredStandardIcon(QStyle::StandardPixmap which) : m_which(which) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Answers without calling icon(), so a check for an empty icon does not make the style load
    // its pictures. It says false even when the style turns out to have none.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("TDeferredStandardIcon"); }
    QIconEngine *clone() const override
    {
        auto *copy = new TDeferredStandardIcon(m_which);
        copy->m_icon = m_icon;
        return copy;
    }

private:
    const QIcon &icon()
    {
        // The flag is set whatever comes back: an empty icon or a missing style is not asked for
        // again, and a later change of style leaves this icon as it is.
        if (!m_made) {
            m_made = true;
            if (QStyle *style = QApplication::style())
                m_icon = style->standardIcon(m_which);
        }
        return m_icon;
    }

    QStyle::StandardPixmap m_which;
    QIcon m_icon;
    bool m_made = false;
};

} // namespace

namespace Shell {

QIcon DeferredStandardIcon(QStyle::StandardPixmap which)
{
    return QIcon(new TDeferredStandardIcon(which));
}

} // namespace Shell
