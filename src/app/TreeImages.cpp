#include "TreeImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <functional>

namespace app {

namespace {

using tracker::TreeImage;
constexpr int kSize = 16;

QIcon Draw(int size, const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (size != kSize) painter.scale(size / double(kSize), size / double(kSize));
    paint(painter);
    return QIcon(pixmap);
}

// A circuit board: the module kinds differ in colour and a mark.
void Board(QPainter& p, const QColor& colour, bool dashed) {
    p.setPen(QPen(colour.darker(160), 1, dashed ? Qt::DashLine : Qt::SolidLine));
    p.setBrush(dashed ? Qt::NoBrush : QBrush(colour));
    p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
    p.setPen(QPen(QColor(220, 190, 90), 1));
    for (int x = 4; x <= 12; x += 3) {
        p.drawLine(QPointF(x, 1), QPointF(x, 3));
        p.drawLine(QPointF(x, 13), QPointF(x, 15));
    }
    if (!dashed) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 30, 30));
        p.drawRect(QRectF(5, 6, 6, 4));
    }
}

void Mark(QPainter& p, const QColor& colour, const QString& text) {
    QFont font = p.font();
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(6, 6, 10, 10), Qt::AlignCenter, text);
}

void Arrow(QPainter& p, const QColor& colour, bool right) {
    // Drawn pointing right; the left arrow is its mirror image on the 16-pixel tile.
    const QPointF outline[] = {{2, 6}, {8, 6}, {8, 3}, {14, 8}, {8, 13}, {8, 10}, {2, 10}};
    QPolygonF polygon;
    for (const QPointF& point : outline) polygon << (right ? point : QPointF(16 - point.x(), point.y()));
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawPath(path);
}

}  // namespace

TreeImages::TreeImages() {
    mIcons[TreeImage::Root] = Draw(kSize, [](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 70), 1));
        p.setBrush(QColor(90, 140, 210));
        p.drawRect(QRectF(1.5, 2.5, 13, 9));
        p.setBrush(QColor(120, 120, 130));
        p.drawRect(QRectF(5.5, 12.5, 5, 2));
    });
    mIcons[TreeImage::Module] = Draw(kSize, [](QPainter& p) { Board(p, QColor(40, 140, 70), false); });
    mIcons[TreeImage::ModuleUninitialised] = Draw(kSize, [](QPainter& p) {
        Board(p, QColor(150, 150, 150), false);
        Mark(p, QColor(240, 200, 0), QStringLiteral("?"));
    });
    mIcons[TreeImage::ModuleUnsupported] = Draw(kSize, [](QPainter& p) {
        Board(p, QColor(150, 150, 150), false);
        Mark(p, QColor(220, 30, 30), QStringLiteral("x"));
    });
    mIcons[TreeImage::ModuleMissing] = Draw(kSize, [](QPainter& p) { Board(p, QColor(120, 120, 120), true); });
    mIcons[TreeImage::PortGroup] = Draw(kSize, [](QPainter& p) {
        p.setPen(QPen(QColor(170, 130, 30), 1));
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 2.5, 5, 2));
    });
    mIcons[TreeImage::InputPort] = Draw(kSize, [](QPainter& p) {
        p.setPen(QPen(QColor(70, 70, 70), 1));
        p.setBrush(QColor(200, 200, 200));
        p.drawEllipse(QRectF(2.5, 6.5, 11, 7));
        p.setPen(QPen(QColor(40, 40, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 10), QPointF(11, 2.5));
    });
    mIcons[TreeImage::OutputPort] = Draw(kSize, [](QPainter& p) {
        QRadialGradient glow(QPointF(8, 8), 7);
        glow.setColorAt(0, QColor(255, 120, 100));
        glow.setColorAt(1, QColor(190, 20, 20));
        p.setPen(QPen(QColor(120, 20, 20), 1));
        p.setBrush(glow);
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    });
    mIcons[TreeImage::DisplayPort] = Draw(kSize, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 20, 20));
        p.drawRect(QRectF(1, 1, 14, 14));
        p.setPen(QPen(QColor(255, 60, 40), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawRect(QRectF(5, 3, 6, 5));
        p.drawRect(QRectF(5, 8, 6, 5));
    });
    mIcons[TreeImage::InputAction] = Draw(kSize, [](QPainter& p) { Arrow(p, QColor(60, 120, 220), true); });
    mIcons[TreeImage::OutputAction] = Draw(kSize, [](QPainter& p) { Arrow(p, QColor(240, 150, 30), false); });
    mIcons[TreeImage::Monitor] = Draw(kSize, [](QPainter& p) {
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.setBrush(QColor(30, 60, 40));
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setPen(QPen(QColor(80, 230, 120), 1.2));
        p.drawPolyline(QPolygonF({QPointF(3, 10), QPointF(6, 6), QPointF(9, 9), QPointF(13, 4)}));
    });
    mProgram = Draw(64, [](QPainter& p) {
        p.setPen(QPen(QColor(20, 50, 100), 1));
        p.setBrush(QColor(40, 100, 190));
        p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
        QFont font = p.font();
        font.setPixelSize(12);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("K"));
    });
}

const QIcon& TreeImages::Icon(tracker::TreeImage image) const {
    auto it = mIcons.find(image);
    return it == mIcons.end() ? mIcons.at(TreeImage::Root) : it->second;
}

}  // namespace app
