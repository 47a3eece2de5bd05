// The yardstick of the client's start: the least a Qt program must do to show
// what the client's first frame shows at its heart, a 1024 × 700 raster window
// with the accent-coloured rounded sign-in button and a line of Chinese text
// in Noto Sans CJK. Nothing else: no markup, no element tree, no settings.
// bench/startup/startup_compare.py starts it and the client in turn.
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRasterWindow>

namespace {

class BareWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRect(QPoint(0, 0), size()), QColor(243, 243, 243));

        const int cardWidth = 360;
        const int left = (width() - cardWidth) / 2;
        const int top = height() / 2 - 80;

        QFont text(QStringLiteral("Noto Sans CJK SC"));
        text.setPixelSize(13);
        p.setFont(text);
        p.setPen(QColor(92, 92, 92));
        p.drawText(QRect(left, top, cardWidth, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("欢迎回来，请先登录"));

        QPainterPath button;
        const QRectF buttonRect(left, top + 48, cardWidth, 44);
        button.addRoundedRect(buttonRect, 10, 10);
        p.fillPath(button, QColor(0x07, 0xC1, 0x60));

        QFont label(QStringLiteral("Noto Sans CJK SC"));
        label.setPixelSize(15);
        label.setWeight(QFont::DemiBold);
        p.setFont(label);
        p.setPen(Qt::white);
        p.drawText(buttonRect, Qt::AlignCenter, QStringLiteral("登录"));
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    BareWindow window;
    window.setTitle(QStringLiteral("翎澜"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
