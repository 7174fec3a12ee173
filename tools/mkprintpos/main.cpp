// mkprintpos <folder>
// Writes placeholder alignment pictures for the designer's print-position calibration:
// printpos1.jpg (disc printer, first pass), printpos2.jpg (second pass, the disc turned back
// in) and printpos3.jpg (label sheets). Each shows lettered bands C to K across both axes and
// an arrow that tells which way the disc goes back into the basket.
#include <cstdio>
#include <string>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "common/ToolUsage.h"

namespace {

constexpr int kSide = 1416;  // 4.72 inches at 300 dots per inch

QImage Picture(const QString& title, bool disc) {
    QImage image(kSide, kSide, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor stripes[] = {Qt::yellow, Qt::red, Qt::blue, Qt::green};
    const int band = kSide / 12;
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(band / 2);
    painter.setFont(font);
    for (int i = 0; i < 9; ++i) {
        const QColor colour = stripes[i % 4];
        painter.fillRect(QRect(band * (i + 2) + band / 2, 0, band / 3, band * 2), colour);
        painter.fillRect(QRect(0, band * (i + 2) + band / 2, band * 2, band / 3), colour);
        const QString letter(QChar('C' + i));
        painter.setPen(Qt::black);
        painter.drawText(QRect(band * (i + 2) + band / 4, band * 2, band, band), Qt::AlignCenter, letter);
        painter.drawText(QRect(band * 2, band * (i + 2) + band / 4, band, band), Qt::AlignCenter, letter);
    }
    if (disc) {
        painter.setPen(QPen(Qt::black, 4));
        painter.drawEllipse(QPointF(kSide / 2.0, kSide / 2.0), kSide / 2.0 - 4, kSide / 2.0 - 4);
    }
    QPainterPath arrow;
    arrow.moveTo(kSide / 2.0, kSide * 0.35);
    arrow.lineTo(kSide * 0.62, kSide * 0.5);
    arrow.lineTo(kSide * 0.38, kSide * 0.5);
    arrow.closeSubpath();
    painter.fillPath(arrow, Qt::black);
    painter.fillRect(QRectF(kSide * 0.47, kSide * 0.5, kSide * 0.06, kSide * 0.15), Qt::black);
    font.setPixelSize(band / 3);
    painter.setFont(font);
    painter.drawText(QRect(0, kSide * 2 / 3, kSide, band), Qt::AlignCenter, title);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr brisquel::ToolUsage usage("mkprintpos", "usage: mkprintpos FOLDER\n");
    if (usage.Asked(argc, argv)) return 0;
    if (const int status = usage.RefuseAnyOption(argc, argv)) return status;
    if (argc != 2) return usage.Refuse();
    QGuiApplication application(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const struct {
        const char* name;
        const char* title;
        bool disc;
    } pictures[] = {{"printpos1.jpg", "Alignment 1", true},
                    {"printpos2.jpg", "Alignment 2", true},
                    {"printpos3.jpg", "Alignment (sheet)", false}};
    for (const auto& p : pictures) {
        const QString path = folder.filePath(QString::fromUtf8(p.name));
        if (!Picture(QString::fromUtf8(p.title), p.disc).save(path, "JPEG", 90)) {
            std::fprintf(stderr, "mkprintpos: cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
