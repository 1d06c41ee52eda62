/*
 * Draws a worksheet layout onto pages of any paged device, and also sends it to a PDF file or a
 * printer. SheetPainter converts the layout into points once, in its constructor: fonts are
 * rescaled for the device DPI, column widths come from the default font's digit width, and row
 * heights from twentieths of a point. It also indexes cells and merged ranges by (row, column).
 * paint() then splits rows and columns into page spans and walks them one column strip at a time,
 * top to bottom. On each page it draws the header and footer, then fills, grid, borders and text.
 * printSheetToPdf and printSheet give a QPdfWriter or a QPrinter the page setup's paper,
 * orientation and margins, begin a QPainter on it and call paintSheet.
 */
#include "reports/sheetprinter.h"
#include "app/app.h"
#include "reports/spreadsheet.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>

namespace reports {

namespace {

// Converts the page setup's inches to points, and device DPI to the painter's point scale.
constexpr double pointsPerInch = 72.0;
// Applied on both sides of a cell's text in drawText, so it is counted twice when overflow width
// is measured.
constexpr double cellPadding = 2.0; // points of room beside a cell's text

// Any code not listed here, including 0 or a negative value, gives A4; for example, code 9 gives
// A4.
QPageSize pageSizeOf(int paperCode) {
    switch (paperCode) {
    case 1:
        return QPageSize(QPageSize::Letter);
    case 5:
        return QPageSize(QPageSize::Legal);
    case 8:
        return QPageSize(QPageSize::A3);
    case 11:
        return QPageSize(QPageSize::A5);
    case 12:
        return QPageSize(QPageSize::B4);
    case 13:
        return QPageSize(QPageSize::B5);
    default:
        return QPageSize(QPageSize::A4);
    }
}

// Margins are stored in inches and scaled to points, so 0.75 in becomes 54 pt. The minimum margins
// are zero, so the layout itself sets no lower bound.
QPageLayout pageLayoutOf(const xls::PageSetup& p) {
    const QMarginsF margins(p.leftMargin * pointsPerInch, p.topMargin * pointsPerInch,
                            p.rightMargin * pointsPerInch, p.bottomMargin * pointsPerInch);
    return QPageLayout(pageSizeOf(p.paperSize),
                       p.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, margins,
                       QPageLayout::Point, QMarginsF(0, 0, 0, 0));
}

// An empty name falls back to "Sans". The size is clamped to at least 1 point, so a zero or
// negative size still yields a usable font.
QFont fontOf(const xls::FontSpec& f) {
    QFont font(f.name.isEmpty() ? QStringLiteral("Sans") : f.name);
    font.setPointSizeF(std::max(1.0, f.points));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

QPen penOf(int style) {
    QPen pen(Qt::black);
    pen.setCapStyle(Qt::SquareCap);
    switch (style) {
    case 2:
    case 8:
    case 10:
    case 12:
        pen.setWidthF(1.0);
        break;
    case 5:
    case 6:
        pen.setWidthF(1.5);
        break;
    case 7:
        pen.setWidthF(0.25);
        break;
    default:
        pen.setWidthF(0.5);
        break;
    }
    switch (style) {
    case 3:
    case 8:
        pen.setStyle(Qt::DashLine);
        break;
    case 4:
        pen.setStyle(Qt::DotLine);
        break;
    case 9:
    case 10:
        pen.setStyle(Qt::DashDotLine);
        break;
    case 11:
    case 12:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    default:
        break;
    }
    return pen;
}

// A run of rows or columns on one page.
struct Span {
    // Inclusive indices into the size vector passed to paginate.
    int first, last;
};

// Greedy split: each span takes items while the running total fits its limit. The first span's
// limit is room, and every later span's limit is roomAfterFirst. For sizes {30,30,30} and room 70
// the spans are {0,1} and {2,2}. An empty vector, or from at or past the end, gives no spans.
std::vector<Span> paginate(const std::vector<double>& sizes, int from, double room,
                           double roomAfterFirst) {
    std::vector<Span> spans;
    int start = from;
    const int n = int(sizes.size());
    while (start < n) {
        const double limit = spans.empty() ? room : roomAfterFirst;
        double used = 0;
        int end = start;
        // The first item of a span is always taken, even when it alone exceeds the limit, so every
        // span has at least one item and the outer loop always advances. The 0.01 allowance
        // absorbs rounding in the sums.
        while (end < n && (end == start || used + sizes[size_t(end)] <= limit + 0.01)) {
            used += sizes[size_t(end)];
            ++end;
        }
        spans.push_back({start, end - 1});
        start = end;
    }
    return spans;
}

// What the codes of a header or footer stand for on one page.
struct PageFacts {
    // Defaults to page 1 of 1, with empty names, date and time.
    int page = 1, pages = 1;
    QString sheetName, fileName, date, time;
};

// Header or footer text: &L, &C, &R sections; &P page, &N pages, &A sheet, &D date, &T
// time, &F file name, && an ampersand; font codes (&"name", &12, &B ...) dropped.
std::array<QString, 3> headerSections(const QString& text, const PageFacts& facts) {
    std::array<QString, 3> out;
    // Text before any section code goes to the centre section.
    int section = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A lone trailing ampersand is kept as literal text.
        if (c != QLatin1Char('&') || i + 1 >= text.size()) {
            out[size_t(section)] += c;
            continue;
        }
        const QChar code = text[++i];
        QString& into = out[size_t(section)];
        // Codes are matched without regard to case, so &p works like &P.
        switch (code.toUpper().unicode()) {
        case 'L':
            section = 0;
            break;
        case 'C':
            section = 1;
            break;
        case 'R':
            section = 2;
            break;
        case 'P':
            into += QString::number(facts.page);
            break;
        case 'N':
            into += QString::number(facts.pages);
            break;
        case 'A':
            into += facts.sheetName;
            break;
        case 'D':
            into += facts.date;
            break;
        case 'T':
            into += facts.time;
            break;
        case 'F':
            into += facts.fileName;
            break;
        case '&':
            into += QLatin1Char('&');
            break;
        // Skips a quoted font name up to its closing quote; an unterminated quote drops the rest
        // of the text.
        case '"': {
            const qsizetype end = text.indexOf(QLatin1Char('"'), i + 1);
            i = end < 0 ? text.size() : end;
            break;
        }
        // Any other code is dropped together with the digits after it. For &12 the code is '1' and
        // the '2' that follows is skipped, so a font size leaves nothing behind.
        default:
            while (i + 1 < text.size() && text[i + 1].isDigit())
                ++i;
            break;
        }
    }
    return out;
}

// Reads 0xRRGGBB and ignores the top byte, so 0x00FF8000 gives (255, 128, 0).
QColor colourOf(uint32_t rgb) {
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

// Holds references to the sheet, device and painter for its whole life. The cells_ and mergeOf_
// maps point into the sheet's vectors, so those vectors must stay unchanged while it paints.
class SheetPainter {
public:
    SheetPainter(const xls::SheetLayout& s, QPagedPaintDevice& device, QPainter& p)
        : sheet_(s), device_(device), painter_(p) {
        // The painter draws in points; fonts are sized so that they come out right under
        // that scale, and their metrics then read in points too.
        const double pointsPerPixel = pointsPerInch / device.logicalDpiY();
        for (const auto& f : s.fonts) {
            QFont font = fontOf(f);
            // The painter is later scaled by DPI/72, so each font is shrunk by the inverse first.
            // At 600 dpi the factor is 0.12, so a 10 pt font becomes 1.2 pt and is drawn at 10 pt
            // after scaling.
            font.setPointSizeF(font.pointSizeF() * pointsPerPixel);
            fonts_.push_back(font);
        }
        // Column widths count digits of the default font.
        QFontMetricsF metrics(fonts_.empty() ? QFont() : fonts_[0], &device);
        const double digit = metrics.horizontalAdvance(QLatin1Char('0'));
        for (int w : s.columnWidths)
            columns_.push_back(w / 256.0 * digit);
        for (int h : s.rowHeights)
            rows_.push_back(h / 20.0);
        for (const auto& c : s.cells)
            cells_[{c.row, c.column}] = &c;
        for (const auto& m : s.merges)
            for (int r = m.row1; r <= m.row2; ++r)
                for (int c = m.column1; c <= m.column2; ++c)
                    mergeOf_[{r, c}] = &m;
    }

    // Returns the number of pages started, which is fewer than planned if the device refuses a new
    // page.
    int paint() {
        // Nothing to lay out: no page, and no read of the first row or column.
        if (rows_.empty() || columns_.empty())
            return 0;
        const QPageLayout layout = device_.pageLayout();
        const QRectF paint = layout.paintRect(QPageLayout::Point);
        const xls::PageSetup& page = sheet_.page;
        // Without fit-to-page, the setup's percentage is used as is, so 80 gives 0.8.
        double scale = page.scale / 100.0;
        const double usedWidth = sum(columns_, 0, int(columns_.size()) - 1);
        const double usedHeight = sum(rows_, 0, int(rows_.size()) - 1);
        // The scale is chosen so the used range fits fitWidth pages across and fitHeight pages
        // down, and it never goes above 1 or below 0.1. With a used width of 1000 pt, a paint
        // width of 500 and fitWidth 1, the scale is 0.5. A fit count of 0 puts no limit on that
        // direction.
        if (page.fitToPage) {
            scale = 1.0;
            if (page.fitWidth > 0 && usedWidth > 0)
                scale = std::min(scale, paint.width() * page.fitWidth / usedWidth);
            if (page.fitHeight > 0 && usedHeight > 0)
                scale = std::min(scale, paint.height() * page.fitHeight / usedHeight);
            scale = std::max(scale, 0.1);
        }
        // Page room measured in unscaled sheet points: at scale 0.5, a 500 pt paint rect holds
        // 1000 pt of columns.
        const double width = paint.width() / scale, height = paint.height() / scale;
        // Title rows count only when the range is ordered and starts inside the sheet; the last
        // title row is clipped to the sheet's last row.
        const bool titles = page.titleFirstRow >= 0 && page.titleLastRow >= page.titleFirstRow &&
                            page.titleFirstRow < int(rows_.size());
        const int titleLast = titles ? std::min(page.titleLastRow, int(rows_.size()) - 1) : -1;
        const double titleHeight = titles ? sum(rows_, page.titleFirstRow, titleLast) : 0;

        // The first row page gets the full height. Later pages leave room for the repeated titles,
        // but keep at least a quarter page, so tall titles still let body rows advance.
        const auto rowSpans =
            paginate(rows_, 0, height, std::max(height - titleHeight, height / 4));
        const auto columnSpans = paginate(columns_, 0, width, width);
        // Each column strip is paired with each row span: 3 row spans by 2 strips makes 6 pages.
        const int pages = int(rowSpans.size() * columnSpans.size());
        int number = 0;
        const double toDevice = device_.logicalDpiX() / pointsPerInch;
        for (const Span& cols : columnSpans)
            for (const Span& rows : rowSpans) {
                // The device already holds one page when painting begins, so a new page is
                // requested only before the second and later pages.
                if (number > 0 && !device_.newPage())
                    return number;
                ++number;
                painter_.save();
                // The header and footer are drawn at full size in points, and only the sheet body
                // gets the page scale. save/restore per page keeps the scales from building up.
                painter_.scale(toDevice, toDevice);
                drawHeaderFooter(paint, layout, number, pages);
                painter_.scale(scale, scale);
                double x0 = 0;
                if (page.centerHorizontally)
                    x0 = std::max(0.0, (width - sum(columns_, cols.first, cols.last)) / 2);
                std::vector<int> pageRows;
                // Titles are put before the body rows only once the page's rows start below them,
                // so the page that already holds them does not draw them twice.
                if (titles && rows.first > titleLast)
                    for (int r = page.titleFirstRow; r <= titleLast; ++r)
                        pageRows.push_back(r);
                for (int r = rows.first; r <= rows.last; ++r)
                    pageRows.push_back(r);
                drawRows(pageRows, cols, x0);
                painter_.restore();
            }
        return number;
    }

private:
    // Clamps the range to the vector, so out-of-range or reversed bounds add nothing.
    static double sum(const std::vector<double>& v, int first, int last) {
        double s = 0;
        for (int i = std::max(first, 0); i <= last && i < int(v.size()); ++i)
            s += v[size_t(i)];
        return s;
    }

    // Draws in the painter's page coordinates, whose origin is the paint rect's top-left, at 1
    // unit per point.
    void drawHeaderFooter(const QRectF& paint, const QPageLayout& layout, int page, int pages) {
        const auto& p = sheet_.page;
        PageFacts facts;
        facts.page = page;
        facts.pages = pages;
        facts.sheetName = sheet_.name;
        facts.fileName = sheet_.fileName;
        // The clock is read each time a page's header and footer are drawn.
        const QDateTime now = app::now();
        facts.date = app::shortDate(now.date());
        facts.time = app::shortTime(now.time());
        const double fullHeight = layout.fullRectPoints().height();
        // Uses the first sheet font, already rescaled for the device, or Qt's default font when
        // the sheet has none.
        QFont font = fonts_.empty() ? QFont() : fonts_[0];
        painter_.setFont(font);
        painter_.setPen(Qt::black);
        const QFontMetricsF m(font, &device_);
        const double lineHeight = m.height();
        auto draw = [&](const QString& text, double top) {
            // An empty header or footer text draws nothing.
            if (text.isEmpty())
                return;
            const auto parts = headerSections(text, facts);
            const QRectF box(0, top, paint.width(), lineHeight);
            painter_.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, parts[0]);
            painter_.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, parts[1]);
            painter_.drawText(box, Qt::AlignRight | Qt::AlignVCenter, parts[2]);
        };
        // Converts the distance from the paper edge into painter coordinates. With a 0.3 in header
        // margin (21.6 pt) and a 54 pt top margin, the line's top is at -32.4, above the sheet
        // body.
        draw(p.header, p.headerMargin * pointsPerInch - paint.top());
        // Places the footer line so its bottom sits footerMargin above the paper's bottom edge.
        draw(p.footer, fullHeight - p.footerMargin * pointsPerInch - lineHeight - paint.top());
    }

    // Returns null for positions with no cell record.
    const xls::LayoutCell* cellAt(int r, int c) const {
        auto it = cells_.find({r, c});
        return it == cells_.end() ? nullptr : it->second;
    }

    // xs holds each page column's left edge plus the strip's right edge, so it has one more entry
    // than there are columns. With x0 = 0 and widths 50 and 30 it is {0, 50, 80}. Fills, then the
    // grid, then borders and text are drawn, so each layer lies on top of the one before.
    void drawRows(const std::vector<int>& pageRows, Span cols, double x0) {
        std::vector<double> xs{x0};
        for (int c = cols.first; c <= cols.last; ++c)
            xs.push_back(xs.back() + columns_[size_t(c)]);
        drawFills(pageRows, cols, xs);
        if (sheet_.page.gridLines)
            drawGrid(pageRows, xs);
        double y = 0;
        for (int r : pageRows) {
            const double h = rows_[size_t(r)];
            // Zero-height rows draw nothing, but y still advances by their height of 0.
            if (h > 0)
                for (int c = cols.first; c <= cols.last; ++c)
                    drawCell(r, c, QRectF(xs[size_t(c - cols.first)], y, columns_[size_t(c)], h),
                             pageRows, cols, xs, y);
            y += h;
        }
    }

    // Cell fills first, so that no fill covers a neighbour's text or lines.
    void drawFills(const std::vector<int>& pageRows, Span cols, const std::vector<double>& xs) {
        double y = 0;
        for (int r : pageRows) {
            const double h = rows_[size_t(r)];
            for (int c = cols.first; c <= cols.last && h > 0; ++c) {
                const xls::LayoutCell* cell = cellAt(r, c);
                if (!cell)
                    continue;
                // Expects cell->style to be a valid index into sheet_.styles.
                const xls::CellStyle& st = sheet_.styles[size_t(cell->style)];
                if (st.filled)
                    painter_.fillRect(QRectF(xs[size_t(c - cols.first)], y, columns_[size_t(c)], h),
                                      colourOf(st.fill));
            }
            y += h;
        }
    }

    // The sheet's grid, printed only when its page setup asks for it.
    void drawGrid(const std::vector<int>& pageRows, const std::vector<double>& xs) {
        double height = 0;
        for (int r : pageRows)
            height += rows_[size_t(r)];
        QPen pen(QColor(160, 160, 160));
        pen.setWidthF(0.25);
        painter_.setPen(pen);
        for (double x : xs)
            painter_.drawLine(QPointF(x, 0), QPointF(x, height));
        double y = 0;
        painter_.drawLine(QPointF(xs.front(), 0), QPointF(xs.back(), 0));
        for (int r : pageRows) {
            y += rows_[size_t(r)];
            painter_.drawLine(QPointF(xs.front(), y), QPointF(xs.back(), y));
        }
    }

    // Draws the cell's own borders first, then its text. A position with no cell record gets no
    // borders. Text for a merged range comes from its top-left anchor cell and is drawn once per
    // page piece of the range.
    void drawCell(int r, int c, const QRectF& rect, const std::vector<int>& pageRows, Span cols,
                  const std::vector<double>& xs, double y) {
        const xls::LayoutCell* cell = cellAt(r, c);
        auto merge = mergeOf_.find({r, c});
        const xls::MergedRange* m = merge == mergeOf_.end() ? nullptr : merge->second;
        if (cell) {
            const xls::CellStyle& st = sheet_.styles[size_t(cell->style)];
            // Lines inside a merged range are not drawn.
            const bool inLeft = m && c > m->column1, inRight = m && c < m->column2;
            const bool inTop = m && r > m->row1, inBottom = m && r < m->row2;
            auto line = [&](int style, QPointF a, QPointF b) {
                // A style of 0 means no line on that edge.
                if (!style)
                    return;
                painter_.setPen(penOf(style));
                painter_.drawLine(a, b);
            };
            if (!inLeft)
                line(st.left, rect.topLeft(), rect.bottomLeft());
            if (!inRight)
                line(st.right, rect.topRight(), rect.bottomRight());
            if (!inTop)
                line(st.top, rect.topLeft(), rect.topRight());
            if (!inBottom)
                line(st.bottom, rect.bottomLeft(), rect.bottomRight());
        }
        QRectF box = rect;
        if (m) {
            // Draws from the range's first row, or from the page's first row when the range
            // started above it. A range split across row pages therefore shows its text on each
            // piece.
            if (r != m->row1 && !(r == pageRows.front() && r > m->row1))
                return;
            // The same rule across columns: draw from the range's first column, or from the
            // strip's first column when the range started to the left.
            if (c != m->column1 && c != cols.first)
                return;
            const xls::LayoutCell* anchor = cellAt(m->row1, m->column1);
            if (!anchor || anchor->text.isEmpty())
                return;
            double right = box.left();
            // The text box runs from this column to the range's last column, clipped to the strip,
            // and down the page rows through the range's last row.
            for (int k = c; k <= std::min(m->column2, cols.last); ++k)
                right += columns_[size_t(k)];
            double bottom = y;
            auto pos = std::find(pageRows.begin(), pageRows.end(), r);
            for (auto it = pos; it != pageRows.end() && *it <= m->row2; ++it)
                bottom += rows_[size_t(*it)];
            box = QRectF(box.left(), y, right - box.left(), bottom - y);
            // Merged text may not run outside its range.
            drawText(*anchor, box, false, cols, xs, r);
            return;
        }
        if (cell && !cell->text.isEmpty())
            drawText(*cell, box, true, cols, xs, r);
    }

    // Picks the style's font, clamped to the last font, so font 7 in a sheet of 5 fonts uses font
    // 4. The pen colour comes from the sheet's unscaled font at the same clamped index.
    void drawText(const xls::LayoutCell& cell, QRectF box, bool mayOverflow, Span cols,
                  const std::vector<double>& xs, int row) {
        const xls::CellStyle& st = sheet_.styles[size_t(cell.style)];
        const QFont& font = fonts_.empty()
                                ? painter_.font()
                                : fonts_[size_t(std::min<int>(st.font, int(fonts_.size()) - 1))];
        painter_.setFont(font);
        painter_.setPen(
            sheet_.fonts.empty()
                ? QColor(Qt::black)
                : colourOf(
                      sheet_.fonts[size_t(std::min<int>(st.font, int(sheet_.fonts.size()) - 1))]
                          .colour));
        // General alignment puts numbers to the right and text to the left; centre-across and
        // distributed are drawn centred.
        int h = Qt::AlignLeft;
        switch (st.hAlign) {
        case xls::HAlign::General:
            h = cell.numeric ? Qt::AlignRight : Qt::AlignLeft;
            break;
        case xls::HAlign::Center:
        case xls::HAlign::CenterAcross:
        case xls::HAlign::Distributed:
            h = Qt::AlignHCenter;
            break;
        case xls::HAlign::Right:
            h = Qt::AlignRight;
            break;
        case xls::HAlign::Justify:
            h = Qt::AlignJustify;
            break;
        default:
            h = Qt::AlignLeft;
            break;
        }
        // Bottom is used unless the style asks for top or a centring kind.
        int v = Qt::AlignBottom;
        if (st.vAlign == xls::VAlign::Top)
            v = Qt::AlignTop;
        else if (st.vAlign == xls::VAlign::Center || st.vAlign == xls::VAlign::Distributed ||
                 st.vAlign == xls::VAlign::Justify)
            v = Qt::AlignVCenter;
        // Justified text always wraps, so it never overflows into neighbouring cells.
        const bool wrap = st.wrap || st.hAlign == xls::HAlign::Justify;
        QRectF clip = box;
        if (mayOverflow && !wrap) {
            // Text wider than its cell runs on over empty neighbours, as on screen.
            const QFontMetricsF m(font, &device_);
            const double need = m.horizontalAdvance(cell.text) + 2 * cellPadding;
            const int c = cell.column;
            double left = box.left(), right = box.right();
            // Widens by whole columns until the text fits, a neighbour is occupied, or the strip
            // ends. Right-aligned text grows leftward only, left-aligned rightward only, and
            // centred text both ways. With need 120, a cell at 0..50 and two empty 40 pt columns
            // to the right, right moves to 90 and then 130.
            if (need > box.width()) {
                if (h != Qt::AlignRight)
                    for (int k = c + 1; k <= cols.last && right - left < need && !occupied(row, k);
                         ++k)
                        right = xs[size_t(k - cols.first + 1)];
                if (h != Qt::AlignLeft)
                    for (int k = c - 1; k >= cols.first && right - left < need && !occupied(row, k);
                         --k)
                        left = xs[size_t(k - cols.first)];
            }
            clip = QRectF(left, box.top(), right - left, box.height());
            // A centred box is widened by half the excess on each side, so the text stays centred
            // on its own cell while the clip limits it to the columns freed. With need 90 and
            // width 50, extra is 20 and the box runs from -20 to 70.
            if (h == Qt::AlignHCenter) {
                const double extra = std::max(0.0, need - box.width()) / 2;
                box = QRectF(box.left() - extra, box.top(), box.width() + 2 * extra, box.height());
            } else {
                box = clip;
            }
        }
        painter_.save();
        // Intersects with any clip already set; the restore below removes it again.
        painter_.setClipRect(clip, Qt::IntersectClip);
        // Padding is applied left and right only; vertical placement follows the alignment.
        const QRectF inner = box.adjusted(cellPadding, 0, -cellPadding, 0);
        painter_.drawText(inner, h | v | (wrap ? Qt::TextWordWrap : 0), cell.text);
        painter_.restore();
    }

    // A column blocks overflow if it holds non-empty text or belongs to any merged range, even an
    // empty one.
    bool occupied(int r, int c) const {
        const xls::LayoutCell* cell = cellAt(r, c);
        return (cell && !cell->text.isEmpty()) || mergeOf_.count({r, c});
    }

    const xls::SheetLayout& sheet_;
    QPagedPaintDevice& device_;
    QPainter& painter_;
    // Rescaled copies of the sheet's fonts, indexed like sheet_.fonts.
    std::vector<QFont> fonts_;
    // Sizes in points, indexed by column number and row number.
    std::vector<double> columns_, rows_;
    // Keyed by (row, column); the pointers lead into sheet_.cells and sheet_.merges.
    std::map<std::pair<int, int>, const xls::LayoutCell*> cells_;
    std::map<std::pair<int, int>, const xls::MergedRange*> mergeOf_;
};

} // namespace

// The painter must already be active on the device. Returns 0 without drawing when the sheet has
// no rows or no columns.
int paintSheet(const xls::SheetLayout& sheet, QPagedPaintDevice& device, QPainter& painter) {
    return SheetPainter(sheet, device, painter).paint();
}

int printSheetToPdf(const xls::SheetLayout& sheet, const QString& path) {
    QPdfWriter pdf(path);
    // 600 dots per inch; the painter's point scale and the font shrink both follow from this
    // value.
    pdf.setResolution(600);
    // The layout is set before the painter begins, so the first page already has the sheet's paper
    // and margins.
    pdf.setPageLayout(pageLayoutOf(sheet.page));
    QPainter painter;
    if (!painter.begin(&pdf))
        throw ReportError(QStringLiteral("无法写入文件“%1”。").arg(path));
    const int pages = paintSheet(sheet, pdf, painter);
    painter.end();
    return pages;
}

void printSheet(const xls::SheetLayout& sheet, const QString& documentName) {
    // A job without pages would come out of the printer as one blank sheet.
    if (sheet.rowHeights.empty() || sheet.columnWidths.empty())
        throw ReportError(QStringLiteral("工作表“%1”中没有可打印的内容。").arg(sheet.name));
    // Uses the default printer, or else the first one installed.
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        const auto all = QPrinterInfo::availablePrinters();
        if (all.isEmpty())
            throw ReportError(
                QStringLiteral("没有可用的打印机，请先安装打印机并把它设为默认打印机。"));
        info = all.first();
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(documentName.isEmpty() ? QStringLiteral("Marrowin") : documentName);
    printer.setFullPage(false);
    // If the printer rejects the paper size or margins, only the orientation is applied and the
    // printer keeps its own paper and margins.
    if (!printer.setPageLayout(pageLayoutOf(sheet.page)))
        printer.setPageOrientation(sheet.page.landscape ? QPageLayout::Landscape
                                                        : QPageLayout::Portrait);
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("无法在打印机“%1”上打印。").arg(info.printerName()));
    paintSheet(sheet, printer, painter);
    // Ending the painter flushes the job; a failed end or an error state becomes a ReportError.
    // The page count from paintSheet is not used.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw ReportError(QStringLiteral("打印机“%1”打印失败。").arg(info.printerName()));
}

} // namespace reports
