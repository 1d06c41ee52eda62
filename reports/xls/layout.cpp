// The active worksheet read for printing: values as text, fonts, formats, sizes, merges
// and page setup.

#include "reports/xls/formula.h"
#include "reports/xls/numberformat.h"
#include "reports/xls/workbook_p.h"

#include <algorithm>
#include <cmath>

namespace xls {

using namespace bytes;

namespace {

// The text a cell shows; numeric set for right-aligned general values.
QString displayText(const Value& v, const QString& format, bool date1904, bool& numeric) {
    // Only numbers set numeric; text, booleans and errors come back with it false, so the caller
    // gets a defined value on every path.
    numeric = false;
    switch (v.type) {
    case Value::Empty:
        return {};
    case Value::Number:
        numeric = true;
        return formatNumber(v.number, format, date1904);
    case Value::Text:
        return v.text;
    case Value::Bool:
        // A Bool carries its value in number as 0 or 1, so any non-zero number shows TRUE.
        return v.number ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Value::Error:
        return errorText(uint8_t(v.number));
    }
    return {};
}

// The colours a workbook's colour numbers stand for: eight fixed ones, then the 56 of
// the palette (the default one unless the workbook brings its own).
struct Palette {
    // Always 64 entries once constructed, so at() answers only for indices 0 to 63 and falls back
    // above that.
    std::vector<uint32_t> colours;

    explicit Palette(const std::vector<Record>& globals) {
        colours = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
                   0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
                   0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
                   0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
                   0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
                   0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
                   0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
                   0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
        // Every PALETTE record is applied in order, so a later one overwrites what an earlier one
        // set.
        for (const Record& r : globals) {
            if (r.id != id::PALETTE || r.data.size() < 2)
                continue;
            const int n = u16(r.data.constData());
            // Entries are 4 bytes after a 2-byte count, and only the first three bytes of each are
            // used. The loop stops at whichever comes first: the count, index 63, or the end of a
            // truncated record. A count of 60 therefore writes indices 8 to 63 and ignores the
            // last four entries.
            for (int k = 0;
                 k < n && 8 + k < int(colours.size()) && 2 + 4 * (k + 1) <= r.data.size(); ++k) {
                const char* c = r.data.constData() + 2 + 4 * k;
                colours[size_t(8 + k)] = (uint32_t(uint8_t(c[0])) << 16) |
                                         (uint32_t(uint8_t(c[1])) << 8) | uint8_t(c[2]);
            }
        }
    }
    // fallback for the automatic and system colours (64 and above).
    uint32_t at(int index, uint32_t fallback) const {
        return index >= 0 && index < int(colours.size()) ? colours[size_t(index)] : fallback;
    }
};

uint32_t mix(uint32_t a, uint32_t b) {
    // Each channel is the integer mean of the two inputs, e.g. mix(0xFF0000, 0xFFFFFF) gives
    // (255+255)/2, (0+255)/2, (0+255)/2 = 0xFF7F7F.
    auto channel = [&](int shift) { return (((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2; };
    return (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

FontSpec fontSpec(const QByteArray& f, const Palette& palette) {
    FontSpec s;
    // A font record shorter than 16 bytes yields the default FontSpec untouched.
    if (f.size() < 16)
        return s;
    const char* p = f.constData();
    // The size is stored in twentieths of a point, so 200 becomes 10.0.
    s.points = u16(p) / 20.0;
    const uint16_t flags = u16(p + 2);
    s.italic = flags & 0x0002;
    s.strikeOut = flags & 0x0008;
    // Weights of 700 and above count as bold.
    s.bold = u16(p + 6) >= 700;
    s.underline = uint8_t(f[10]) != 0;
    s.colour = palette.at(u16(p + 4), 0x000000);
    // An unreadable name leaves s.name at its default instead of failing the whole layout.
    try {
        s.name = xlsText(f, 14, true);
    } catch (const Error&) {
    }
    // Zero points (a stored size below 1) falls back to 10 so the text still has a usable height.
    if (s.points <= 0)
        s.points = 10;
    return s;
}

CellStyle cellStyle(const QByteArray& xf, int fontCount, const Palette& palette) {
    CellStyle s;
    const char* p = xf.constData();
    // The font index is mapped to a position in the fonts list: stored 5 becomes position 4. An
    // index past the list falls back to font 0.
    int font = u16(p);
    if (font >= 4)
        --font; // the format has no font number 4
    s.font = font < fontCount ? font : 0;
    const uint8_t align = uint8_t(xf[6]);
    // Byte 6 packs three things: horizontal alignment in bits 0–2, wrap in bit 3, and vertical
    // alignment in bits 4–6. Vertical values above 4 are clamped to Bottom.
    s.hAlign = HAlign(align & 0x07);
    s.wrap = align & 0x08;
    const int v = (align >> 4) & 0x07;
    s.vAlign = v <= 4 ? VAlign(v) : VAlign::Bottom;
    // Four 4-bit line styles, left, right, top and bottom, from the low nibble upwards; zero means
    // no line.
    const uint32_t lines = u32(p + 10);
    s.left = int(lines & 0xF);
    s.right = int((lines >> 4) & 0xF);
    s.top = int((lines >> 8) & 0xF);
    s.bottom = int((lines >> 12) & 0xF);
    // Fill: the pattern in the top six bits, its two colours after it. A solid fill shows
    // the pattern colour; the shaded patterns come out as a blend of both.
    const int pattern = int(u32(p + 14) >> 26);
    if (pattern > 0) {
        // Foreground is the low 7 bits and background the next 7. An index of 64 or more is not in
        // the palette, so it falls back to black for the foreground and white for the background.
        const uint16_t colours = u16(p + 18);
        const uint32_t fore = palette.at(colours & 0x7F, 0x000000);
        const uint32_t back = palette.at((colours >> 7) & 0x7F, 0xFFFFFF);
        s.filled = true;
        s.fill = pattern == 1 ? fore : mix(fore, back);
    }
    return s;
}

// Rows repeated on each page: the whole-row area of the sheet's built-in Print_Titles name.
void readTitleRows(const std::vector<Record>& globals, int sheetNumber, PageSetup& page) {
    for (const Record& r : globals) {
        // Only NAME records with flag 0x0020, a one-character name and a 1-based sheet index equal
        // to sheetNumber are considered; the caller passes the 0-based sheet plus one.
        if (r.id != id::NAME || r.data.size() < 16)
            continue;
        const char* p = r.data.constData();
        const uint16_t flags = u16(p);
        const int cch = uint8_t(p[3]);
        const int cce = u16(p + 4);
        const int itab = u16(p + 8);
        if (!(flags & 0x0020) || cch != 1 || itab != sheetNumber)
            continue;
        const bool wide = uint8_t(p[14]) & 0x01;
        const qsizetype nameAt = 15;
        if (nameAt + (wide ? 2 : 1) > r.data.size())
            continue;
        const int builtin = wide ? u16(p + nameAt) : uint8_t(p[nameAt]);
        if (builtin != 0x07)
            continue;
        qsizetype f = nameAt + (wide ? 2 : 1);
        const qsizetype end = std::min<qsizetype>(r.data.size(), f + cce);
        // The walk stays within both the formula length cce and the record. Any token it does not
        // know ends the scan of this name, and the first whole-row area found wins.
        while (f < end) {
            const uint8_t ptg = uint8_t(p[f]);
            if (ptg == 0x29 || ptg == 0x49 || ptg == 0x69) { // a union of areas follows
                f += 3;
            } else if (ptg == 0x10) {
                f += 1;
            } else if ((ptg == 0x3B || ptg == 0x5B || ptg == 0x7B) && f + 11 <= end) {
                // Rows are read whole, but the column fields are masked to their low byte. An area
                // is accepted only when it spans columns 0 to 0xFF, i.e. full rows.
                const int rowFirst = u16(p + f + 3), rowLast = u16(p + f + 5);
                const int colFirst = u16(p + f + 7) & 0x00FF, colLast = u16(p + f + 9) & 0x00FF;
                if (colFirst == 0 && colLast == 0xFF) {
                    page.titleFirstRow = rowFirst;
                    page.titleLastRow = rowLast;
                    return;
                }
                f += 11;
            } else {
                break;
            }
        }
    }
}

void readPageSetup(const std::vector<Record>& recs, PageSetup& page) {
    // Later records overwrite earlier ones, and the caller passes the records before the cells,
    // then those after. The last value seen for each setting is the one that counts.
    for (const Record& r : recs) {
        const char* p = r.data.constData();
        const auto n = r.data.size();
        switch (r.id) {
        case id::SETUP:
            if (n >= 12) {
                const uint16_t flags = u16(p + 10);
                // When flag 0x0004 is set, paper size, scale and orientation keep their defaults.
                // The fit-to counts below are read either way.
                if (!(flags & 0x0004)) {
                    page.paperSize = u16(p);
                    const int scale = u16(p + 2);
                    // A scale outside 10–400 is replaced by 100, e.g. 5 becomes 100.
                    page.scale = scale >= 10 && scale <= 400 ? scale : 100;
                    page.landscape = !(flags & 0x0002) && !(flags & 0x0040);
                }
                page.fitWidth = u16(p + 6);
                page.fitHeight = u16(p + 8);
            }
            if (n >= 32) {
                page.headerMargin = f64(p + 16);
                page.footerMargin = f64(p + 24);
            }
            break;
        case id::LEFTMARGIN:
        case id::RIGHTMARGIN:
        case id::TOPMARGIN:
        case id::BOTTOMMARGIN:
            if (n >= 8) {
                const double m = f64(p);
                // Written as a negated range test so that NaN is rejected too. Out-of-range
                // margins leave the previous value.
                if (!(m >= 0 && m < 20))
                    break;
                if (r.id == id::LEFTMARGIN)
                    page.leftMargin = m;
                else if (r.id == id::RIGHTMARGIN)
                    page.rightMargin = m;
                else if (r.id == id::TOPMARGIN)
                    page.topMargin = m;
                else
                    page.bottomMargin = m;
            }
            break;
        case id::HCENTER:
            if (n >= 2)
                page.centerHorizontally = u16(p) != 0;
            break;
        case id::VCENTER:
            if (n >= 2)
                page.centerVertically = u16(p) != 0;
            break;
        case id::WSBOOL:
            if (n >= 2)
                page.fitToPage = u16(p) & 0x0100;
            break;
        case id::PRINTGRIDLINES:
            if (n >= 2)
                page.gridLines = u16(p) != 0;
            break;
        case id::HEADER:
        case id::FOOTER:
            if (n >= 3) {
                try {
                    (r.id == id::HEADER ? page.header : page.footer) = xlsText(r.data, 0, false);
                } catch (const Error&) {
                }
            }
            break;
        default:
            break;
        }
    }
    if (page.fitWidth < 0)
        page.fitWidth = 0;
}

} // namespace

SheetLayout Workbook::layout() const {
    // An active sheet index of -1 means the first worksheet; with no worksheets at all, an empty
    // layout is returned.
    const int sheet = d->active >= 0 ? d->active : (d->worksheets.empty() ? -1 : d->worksheets[0]);
    SheetLayout out;
    if (sheet < 0)
        return out;
    const CellTable& t = d->tableForReading(sheet);
    out.name = d->sheets[size_t(sheet)].name;
    const Palette palette(d->globals);
    for (const QByteArray& f : d->fonts)
        out.fonts.push_back(fontSpec(f, palette));
    // At least one font and one style are always present. This keeps style index 0 and font 0
    // valid fallbacks for cells whose indices are out of range.
    if (out.fonts.empty())
        out.fonts.push_back(FontSpec{QStringLiteral("Arial"), 10});
    for (const QByteArray& x : d->xfs)
        out.styles.push_back(cellStyle(x, int(out.fonts.size()), palette));
    if (out.styles.empty())
        out.styles.push_back(CellStyle{});

    const std::vector<QString> formats = d->formatsOfXfs();
    // One evaluator serves every cell, so formula results it has already computed are reused when
    // other formulas refer to them.
    Evaluator evaluator(t, d->sst, d->date1904, formats);
    for (const auto& [key, c] : t.cells) {
        LayoutCell lc;
        // Keys pack the row above the low 8 bits and the column in them, e.g. key 0x0305 is row 3,
        // column 5.
        lc.row = int(key >> 8);
        lc.column = int(key & 0xFF);
        const Value v = evaluator.value(key);
        lc.text = displayText(v, c.xf < formats.size() ? formats[c.xf] : QStringLiteral("General"),
                              d->date1904, lc.numeric);
        lc.style = c.xf < out.styles.size() ? c.xf : 0;
        const CellStyle& st = out.styles[size_t(lc.style)];
        const bool framed = st.left || st.right || st.top || st.bottom || st.filled;
        // Skipped cells do not widen lastRow or lastColumn, so the printed range ends at the last
        // cell that shows something.
        if (lc.text.isEmpty() && !framed)
            continue; // formatting alone prints nothing
        out.lastRow = std::max(out.lastRow, lc.row);
        out.lastColumn = std::max(out.lastColumn, lc.column);
        out.cells.push_back(std::move(lc));
    }
    auto addMerge = [&](int r1, int c1, int r2, int c2) {
        // Reversed ranges and ranges past the sheet limits are dropped.
        if (r1 > r2 || c1 > c2 || r2 >= maxRows || c2 >= maxColumns)
            return;
        out.merges.push_back({r1, c1, r2, c2});
    };
    for (const auto* list : {&t.pre, &t.post})
        for (const Record& r : *list) {
            if (r.id != id::MERGEDCELLS || r.data.size() < 2)
                continue;
            const int n = u16(r.data.constData());
            for (int k = 0; k < n && 2 + 8 * (k + 1) <= r.data.size(); ++k) {
                const char* p = r.data.constData() + 2 + 8 * k;
                // Each 8-byte entry is first row, last row, first column, last column; the
                // arguments are reordered into addMerge's row1, column1, row2, column2.
                addMerge(u16(p), u16(p + 4), u16(p + 2), u16(p + 6));
            }
        }
    for (const auto& m : t.newMerges)
        addMerge(m.row1, m.column1, m.row2, m.column2);

    // Column widths: the default, then COLINFO ranges.
    int defaultWidth = 8 * 256 + 5 * 256 / 7;
    std::vector<std::pair<std::pair<int, int>, int>> colinfo;
    for (const Record& r : t.pre) {
        const char* p = r.data.constData();
        if (r.id == id::DEFCOLWIDTH && r.data.size() >= 2 && defaultWidth == 8 * 256 + 5 * 256 / 7)
            defaultWidth = u16(p) * 256 + 5 * 256 / 7;
        else if (r.id == id::STANDARDWIDTH && r.data.size() >= 2)
            defaultWidth = u16(p);
        else if (r.id == id::COLINFO && r.data.size() >= 10) {
            const bool hidden = u16(p + 8) & 0x0001;
            // A hidden column range gets width 0. Ranges are applied later in record order, so an
            // overlapping later range wins.
            colinfo.push_back({{u16(p), u16(p + 2)}, hidden ? 0 : u16(p + 4)});
        }
    }
    int defaultHeight = 255;
    for (const Record& r : t.pre)
        if (r.id == id::DEFAULTROWHEIGHT && r.data.size() >= 4)
            defaultHeight = u16(r.data.constData() + 2) & 0x7FFF;
    readPageSetup(t.pre, out.page);
    readPageSetup(t.post, out.page);
    readTitleRows(d->globals, sheet + 1, out.page);

    // Merges are printed within the used range only: a merged block reaching far beyond
    // the cells (or a hostile one covering the whole sheet) does not make pages of nothing.
    std::vector<MergedRange> kept;
    // Merges starting past the used range are dropped and the rest are clipped to it, e.g. rows 2
    // to 65535 with lastRow 10 become rows 2 to 10.
    for (MergedRange m : out.merges) {
        if (m.row1 > out.lastRow || m.column1 > out.lastColumn)
            continue;
        m.row2 = std::min(m.row2, out.lastRow);
        m.column2 = std::min(m.column2, out.lastColumn);
        kept.push_back(m);
    }
    out.merges = std::move(kept);
    out.columnWidths.assign(size_t(out.lastColumn + 1), defaultWidth);
    for (const auto& [range, width] : colinfo)
        for (int c = range.first; c <= range.second && c <= out.lastColumn; ++c)
            out.columnWidths[size_t(c)] = width;
    out.rowHeights.assign(size_t(out.lastRow + 1), defaultHeight);
    // Rows the template did not have are as tall as saving makes them.
    for (const LayoutCell& c : out.cells)
        if (!t.rows.count(uint16_t(c.row)))
            out.rowHeights[size_t(c.row)] = d->addedRowHeight(t, c.row, uint16_t(defaultHeight));
    // Stops at the first row record above lastRow, since rowHeights only covers the used rows.
    for (const auto& [row, rr] : t.rows) {
        if (row > out.lastRow)
            break;
        const bool hidden = u16(rr.constData() + 12) & 0x0020;
        const int h = u16(rr.constData() + 6);
        // Hidden rows get height 0. Bit 0x8000 in the height selects the sheet default instead of
        // the stored value.
        out.rowHeights[row] = hidden ? 0 : (h & 0x8000) ? defaultHeight : h;
    }
    return out;
}

} // namespace xls
