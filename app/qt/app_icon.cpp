#include "app/qt/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace lp {

// A camera body with its lens on a dark tile, drawn so no image file has to travel with the tool.
QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x3a, 0x5c));
        p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
        p.setBrush(QColor(0xe8, 0xec, 0xf0));
        p.drawRoundedRect(QRectF(s * 0.12, s * 0.30, s * 0.56, s * 0.40), s * 0.06, s * 0.06);
        p.drawPolygon(QPolygonF({QPointF(s * 0.66, s * 0.42), QPointF(s * 0.90, s * 0.30), QPointF(s * 0.90, s * 0.70),
                                 QPointF(s * 0.66, s * 0.58)}));
        p.setBrush(QColor(0x10, 0xa0, 0x40));
        p.drawEllipse(QPointF(s * 0.40, s * 0.50), s * 0.12, s * 0.12);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace lp
