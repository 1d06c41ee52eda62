// Draws the program's icon: record boxes on a shelf, in the splash picture's colours. One
// description of the shapes gives both the scalable picture and the fixed sizes, so the
// two never drift apart.
//
//   makeicon FOLDER   writes FOLDER/scalable/marrowin.svg and FOLDER/NxN/marrowin.png

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRectF>
#include <QTextStream>

#include <cstdio>
#include <vector>

namespace {

// All shapes are laid out on a 256-unit square; the PNGs scale that square to each size.
constexpr int kCanvas = 256;
// Each size is written to its own NxN folder.
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

const QColor kSkyTop(0x1f, 0x3a, 0x5f);
const QColor kSkyBottom(0x5b, 0x84, 0xb1);

// One shape description drives both the SVG output and the painted output. A Disc is the circle
// inside its rectangle, with the width taken as the diameter, and its radius field is unused.
struct Shape {
    enum Kind { Box, Disc } kind;
    QRectF at;
    qreal radius; // corner radius of a box
    QColor fill;
    // Both outputs test isValid(), so QColor() draws the shape without an outline.
    QColor stroke; // invalid: none
};

std::vector<Shape> shapes() {
    std::vector<Shape> all;
    const QColor shelf(0x6b, 0x4a, 0x2b);
    const QColor label(0xf4, 0xf1, 0xe6);
    struct Standing {
        qreal x, height;
        QColor base;
    };
    // The boxes are 48 units wide and stand 54 units apart, which leaves a 6-unit gap between
    // them.
    const Standing boxes[] = {{50, 124, QColor(0xc9, 0x8b, 0x3c)},
                              {104, 140, QColor(0x4f, 0x8a, 0x5b)},
                              {158, 116, QColor(0xd9, 0xa0, 0x55)}};
    const qreal floor = 192;
    for (const Standing& b : boxes) {
        // The boxes stand on the floor line: the first box spans 50–98 across and 68–192 down.
        const qreal top = floor - b.height;
        all.push_back({Shape::Box, QRectF(b.x, top, 48, b.height), 3, b.base, b.base.darker(160)});
        // The label panel is inset 10 units from each side (48 − 20 = 28 wide) and sits 18 units
        // below the box's top.
        all.push_back({Shape::Box, QRectF(b.x + 10, top + 18, 28, 42), 2, label, QColor()});
        // The disc's centre is at x + 24, the middle of the box, and its 14-unit circle spans 30
        // to 16 units above the floor.
        all.push_back(
            {Shape::Disc, QRectF(b.x + 17, floor - 30, 14, 14), 0, b.base.darker(150), QColor()});
    }
    // The shelf runs from 36 to 220 units, wider than the boxes' span of 50 to 206, and sits just
    // under the floor line.
    all.push_back({Shape::Box, QRectF(36, floor, 184, 14), 2, shelf, QColor()});
    return all;
}

// HexRgb drops the alpha channel, and the colours used here are all opaque.
QString svgColour(const QColor& c) {
    return c.name(QColor::HexRgb);
}

QString svg() {
    QString out;
    QTextStream s(&out);
    // The backdrop is the rounded square from 12 to 244 units; the SVG gradient runs from top to
    // bottom of that square's bounding box.
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kCanvas << "\" height=\""
      << kCanvas << "\" viewBox=\"0 0 " << kCanvas << ' ' << kCanvas << "\">\n"
      << "  <defs><linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
      << "<stop offset=\"0\" stop-color=\"" << svgColour(kSkyTop) << "\"/>"
      << "<stop offset=\"1\" stop-color=\"" << svgColour(kSkyBottom) << "\"/>"
      << "</linearGradient></defs>\n"
      << "  <rect x=\"12\" y=\"12\" width=\"232\" height=\"232\" rx=\"44\" fill=\"url(#sky)\"/>\n";
    for (const Shape& sh : shapes()) {
        const QString stroke =
            sh.stroke.isValid()
                ? QStringLiteral(" stroke=\"%1\" stroke-width=\"2\"").arg(svgColour(sh.stroke))
                : QString();
        if (sh.kind == Shape::Disc) {
            s << "  <circle cx=\"" << sh.at.center().x() << "\" cy=\"" << sh.at.center().y()
              << "\" r=\"" << sh.at.width() / 2 << "\" fill=\"" << svgColour(sh.fill) << "\""
              << stroke << "/>\n";
        } else {
            s << "  <rect x=\"" << sh.at.x() << "\" y=\"" << sh.at.y() << "\" width=\""
              << sh.at.width() << "\" height=\"" << sh.at.height() << "\" rx=\"" << sh.radius
              << "\" fill=\"" << svgColour(sh.fill) << "\"" << stroke << "/>\n";
        }
    }
    s << "</svg>\n";
    return out;
}

QImage png(int size) {
    // The image starts transparent, so the corners outside the rounded backdrop stay see-through.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // After scaling, the shapes can use canvas units: at 16 px one unit is 1/16 of a pixel.
    p.scale(qreal(size) / kCanvas, qreal(size) / kCanvas);
    // The gradient is given in canvas units from 12 to 244, the same top and bottom as the
    // backdrop, so it matches the SVG's bounding-box gradient.
    QLinearGradient sky(0, 12, 0, 244);
    sky.setColorAt(0, kSkyTop);
    sky.setColorAt(1, kSkyBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(12, 12, 232, 232), 44, 44);
    for (const Shape& sh : shapes()) {
        // The outline's width of 2 is in canvas units, so it scales along with the shapes.
        p.setPen(sh.stroke.isValid() ? QPen(sh.stroke, 2) : QPen(Qt::NoPen));
        p.setBrush(sh.fill);
        if (sh.kind == Shape::Disc)
            p.drawEllipse(sh.at);
        else
            p.drawRoundedRect(sh.at, sh.radius, sh.radius);
    }
    return image;
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Fails when the file cannot be opened or when fewer bytes than given are written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeicon FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Once ok is false, the && chain skips all the later steps.
    bool ok = out.mkpath(QStringLiteral("scalable")) &&
              write(out.filePath(QStringLiteral("scalable/marrowin.svg")), svg().toUtf8());
    for (int size : kSizes) {
        const QString folder = QStringLiteral("%1x%1").arg(size);
        ok = ok && out.mkpath(folder) &&
             png(size).save(out.filePath(folder + QStringLiteral("/marrowin.png")), "PNG");
    }
    if (!ok)
        std::fprintf(stderr, "makeicon: cannot write the icons into %s\n", argv[1]);
    return ok ? 0 : 1;
}
