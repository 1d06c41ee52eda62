// The report template shipped with the program: three worksheets (document, contract
// and archive catalogues), each with a merged title, the time-stamp label, bold framed
// headings, column widths, A4 landscape and rows 1 to 3 repeated on every printed page.
// The skeleton's records are laid out here; cells, frames and merges go through the
// workbook layer like any report.

#include "reports/xls/shippedtemplate.h"
#include "reports/xls/workbook.h"
#include "reports/xls/workbook_p.h"

#include <QFileInfo>

namespace xls {

using namespace bytes;

namespace {

// One printed column: its heading, its width in characters (sheetSubstream turns it into the
// stored unit), and whether the column's default cell format is XfCentered or XfText.
struct Column {
    const char16_t* heading;
    int width; // characters
    bool centered;
};

// One worksheet of the template. The time-stamp cell goes in row 2 at stampColumn, with its label
// one column to the left.
struct SheetPlan {
    const char16_t* name;
    const char16_t* title;
    int stampColumn; // from 1
    std::vector<Column> columns;
};

// Built on the first call and shared after that. The order of the plans is the order of the
// sheets, their TABID entries, BOUNDSHEET records and print-title names, and
// writeShippedTemplate's positions 1 to 3.
const std::vector<SheetPlan>& plans() {
    static const std::vector<SheetPlan> p = {
        {u"文件目录",
         u"文件目录",
         5,
         {{u"序号", 8, true},
          {u"责任者", 16, false},
          {u"文号", 22, false},
          {u"文件标题名", 60, false},
          {u"页数", 7, true},
          {u"发文时间", 13, true},
          {u"备注", 14, false}}},
        {u"合同目录",
         u"合同目录",
         5,
         {{u"序号", 8, true},
          {u"合同编号", 22, false},
          {u"名称", 40, false},
          {u"甲方", 24, false},
          {u"乙方", 24, false},
          {u"签订日期", 13, true},
          {u"备注", 14, false}}},
        {u"归档目录",
         u"归档目录",
         6,
         {{u"序号", 8, true},
          {u"责任者", 14, false},
          {u"文号", 22, false},
          {u"文件标题名", 44, false},
          {u"页数", 10, true},
          {u"发文时间", 13, true},
          {u"保管期限", 10, true},
          {u"备注", 12, false}}},
    };
    return p;
}

// Cell formats added after the sixteen standard ones.
enum Xf { XfTitle = 16, XfHeading, XfText, XfCentered, XfLabel, XfStamp };

// Lays out a FONT payload: the height in twips, option flags, a fixed colour field, weight 700 for
// bold or 400, the charset byte, then the name as a length byte, a flag byte of 1 and 16-bit
// characters.
QByteArray font(const QString& name, int twips, bool bold, uint8_t charset) {
    QByteArray f;
    append16(f, uint16_t(twips));
    append16(f, bold ? 0x0001 : 0); // readers of older files look for bold here
    append16(f, 0x7FFF);
    append16(f, bold ? 700 : 400);
    append16(f, 0);
    append8(f, 0);
    append8(f, 0);
    append8(f, charset);
    append8(f, 0);
    append8(f, uint8_t(name.size()));
    append8(f, 1);
    for (QChar c : name)
        append16(f, c.unicode());
    return f;
}

// Lays out a 20-byte XF: font number, format 0, a type word, the alignment byte, the
// used-attribute byte, then the line and colour words. The style value 0xFFF5 carries the 0x0004
// bit that Workbook reads as a style's format.
QByteArray xf(int fontIndex, bool style, uint8_t align, uint8_t used, bool framed) {
    QByteArray x;
    append16(x, uint16_t(fontIndex));
    append16(x, 0);
    append16(x, style ? 0xFFF5 : 0x0001);
    append8(x, align);
    append8(x, 0);
    append8(x, 0);
    append8(x, used);
    uint32_t lines = 0, colours = 0;
    if (framed) {
        // Every side's 4-bit style is 1, a thin line. The 7-bit colour fields are set to 0x40
        // where Workbook::withBorders puts them: left and right in the lines word at bits 16 and
        // 23, top and bottom in the colours word at bits 0 and 7.
        lines = 0x1111u | (0x40u << 16) | (0x40u << 23);
        colours = 0x40u | (0x40u << 7);
    }
    append32(x, lines);
    append32(x, colours);
    append16(x, 0x20C0);
    return x;
}

// Packs 16-bit values in order: u16s({1, 2}) gives four bytes.
QByteArray u16s(std::initializer_list<uint16_t> values) {
    QByteArray b;
    for (uint16_t v : values)
        append16(b, v);
    return b;
}

QByteArray f64s(double v) {
    QByteArray b;
    appendF64(b, v);
    return b;
}

// A 16-bit character count, a flag byte of 1, then 16-bit characters: a two-character string takes
// 2 + 1 + 4 bytes.
QByteArray unicodeString(const QString& s) {
    QByteArray b;
    append16(b, uint16_t(s.size()));
    append8(b, 1);
    for (QChar c : s)
        append16(b, c.unicode());
    return b;
}

// The version 0x0600 and the substream type (0x0005 for the globals, 0x0010 for a worksheet, the
// values Workbook::parse checks), then fixed fields, 16 bytes in all.
QByteArray bof(uint16_t type) {
    QByteArray b = u16s({0x0600, type, 0x0DBB, 0x07CC});
    append32(b, 0x000100C1);
    append32(b, 0x00000406);
    return b;
}

// One worksheet substream from BOF to EOF, with column widths and row heights but no cells. Cells
// come later through Workbook, which parses this substream when the sheet is activated.
QByteArray sheetSubstream(const SheetPlan& plan, bool first) {
    QByteArray s;
    appendRecord(s, id::BOF, bof(0x0010));
    appendRecord(s, 0x000D, u16s({1}));   // CALCMODE automatic
    appendRecord(s, 0x000C, u16s({100})); // CALCCOUNT
    appendRecord(s, 0x000F, u16s({1}));   // REFMODE A1
    appendRecord(s, 0x0011, u16s({0}));   // ITERATION
    appendRecord(s, 0x0010, f64s(0.001)); // DELTA
    appendRecord(s, 0x005F, u16s({1}));   // SAVERECALC
    appendRecord(s, 0x002A, u16s({0}));   // PRINTHEADERS
    appendRecord(s, id::PRINTGRIDLINES, u16s({0}));
    appendRecord(s, 0x0082, u16s({1}));          // GRIDSET
    appendRecord(s, 0x0080, u16s({0, 0, 0, 0})); // GUTS
    appendRecord(s, id::DEFAULTROWHEIGHT, u16s({0x0001, 330}));
    // Fit to page on: with the setup's fit width 1 and height 0 every column prints on one
    // page across, however many pages the rows take.
    appendRecord(s, id::WSBOOL, u16s({0x05C1}));
    appendRecord(s, id::HEADER, QByteArray());
    // A centred footer with the current page (&P) and page count (&N), in PageSetup's codes. The
    // header stays empty.
    appendRecord(s, id::FOOTER, unicodeString(QStringLiteral("&C第 &P 页，共 &N 页")));
    appendRecord(s, id::HCENTER, u16s({1}));
    appendRecord(s, id::VCENTER, u16s({0}));
    appendRecord(s, id::LEFTMARGIN, f64s(0.5));
    appendRecord(s, id::RIGHTMARGIN, f64s(0.5));
    appendRecord(s, id::TOPMARGIN, f64s(0.75));
    appendRecord(s, id::BOTTOMMARGIN, f64s(0.75));
    // The words are paper 9 (A4 in PageSetup's codes), scale 100, then fit width 1 and fit height
    // 0 in the fourth and fifth places, which the fit-to-page comment above relies on. The two
    // doubles are 0.3-inch header and footer margins.
    QByteArray setup = u16s({9, 100, 1, 1, 0, 0x0000, 600, 600});
    appendF64(setup, 0.3);
    appendF64(setup, 0.3);
    append16(setup, 1);
    appendRecord(s, id::SETUP, setup); // A4, landscape, one page wide
    appendRecord(s, id::DEFCOLWIDTH, u16s({8}));
    for (size_t c = 0; c < plan.columns.size(); ++c) {
        const Column& col = plan.columns[c];
        // The stored width is in 1/256 of a digit's width, plus 182: an 8-character column gives 8
        // * 256 + 182 = 2230.
        const uint16_t width = uint16_t(col.width * 256 + 182);
        appendRecord(s, id::COLINFO,
                     u16s({uint16_t(c), uint16_t(c), width,
                           uint16_t(col.centered ? XfCentered : XfText), 0x0002, 0}));
    }
    appendRecord(s, id::DIMENSIONS, QByteArray(14, '\0'));
    // Heights in twips for rows 1 to 3: 600 (30 pt) for the title, 360 (18 pt) for the stamp row
    // and 480 (24 pt) for the headings.
    const int heights[3] = {600, 360, 480};
    for (int r = 0; r < 3; ++r)
        appendRecord(s, id::ROW,
                     u16s({uint16_t(r), 0, 0, uint16_t(heights[r]), 0, 0, 0x0140, 0x000F}));
    // The first sheet's options carry the 0x0400 bit as well, one of the two bits that
    // Workbook::serialize sets on the selected sheet and clears on the others.
    QByteArray window = u16s({uint16_t(first ? 0x06B6 : 0x02B6), 0, 0, 0x0040, 0, 0, 0});
    append32(window, 0);
    appendRecord(s, id::WINDOW2, window.left(18));
    appendRecord(s, id::EOFREC, QByteArray());
    return s;
}

// Assembles the whole stream: the globals, then each worksheet substream. Each BOUNDSHEET's offset
// is patched once the globals' length is known.
QByteArray skeleton() {
    const auto& sheets = plans();
    QByteArray g;
    appendRecord(g, id::BOF, bof(0x0005));
    appendRecord(g, id::TEMPLATE, QByteArray());
    appendRecord(g, 0x00E1, u16s({1200})); // INTERFACEHDR
    appendRecord(g, 0x00C1, u16s({0}));    // MMS
    appendRecord(g, 0x00E2, QByteArray()); // INTERFACEEND
    {
        // The user name is stored in 8-bit characters. The 16-bit length from unicodeString is
        // kept, its flag byte is set to 0, the name's bytes follow, and spaces pad the payload to
        // 112 bytes.
        QByteArray access = unicodeString(QStringLiteral("Marrowin"));
        access = access.left(3) + QByteArray("Marrowin");
        access[2] = 0;
        access.append(QByteArray(112 - access.size(), ' '));
        appendRecord(g, 0x005C, access); // WRITEACCESS
    }
    appendRecord(g, 0x0042, u16s({1200}));    // CODEPAGE
    appendRecord(g, 0x0161, u16s({0}));       // DSF
    // One tab id per sheet, 1 to 3, one for each of the three plans.
    appendRecord(g, 0x013D, u16s({1, 2, 3})); // TABID
    appendRecord(g, 0x009C, u16s({14}));      // FNGROUPCOUNT
    appendRecord(g, 0x0019, u16s({0}));       // WINDOWPROTECT
    appendRecord(g, 0x0012, u16s({0}));       // PROTECT
    appendRecord(g, 0x0013, u16s({0}));       // PASSWORD
    appendRecord(g, 0x01AF, u16s({0}));       // PROT4REV
    appendRecord(g, 0x01BC, u16s({0}));       // PROT4REVPASS
    appendRecord(g, id::WINDOW1, u16s({0x0168, 0x001E, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258}));
    appendRecord(g, 0x0040, u16s({0})); // BACKUP
    appendRecord(g, 0x008D, u16s({0})); // HIDEOBJ
    appendRecord(g, 0x0022, u16s({0})); // DATEMODE 1900
    appendRecord(g, 0x000E, u16s({1})); // PRECISION
    appendRecord(g, 0x01B7, u16s({0})); // REFRESHALL
    appendRecord(g, 0x00DA, u16s({0})); // BOOKBOOL
    // The default font sets the unit of column widths; readers know Arial's metrics.
    for (int i = 0; i < 4; ++i)
        appendRecord(g, id::FONT, font(QStringLiteral("Arial"), 200, false, 0));
    // Readers number fonts without a 4, so the four Arial records are fonts 0 to 3 and the next
    // one written is font 5. Workbook::addedRowHeight bridges the same gap. The heights are 18, 12
    // and 11 pt.
    const QString song = QStringLiteral("宋体");
    appendRecord(g, id::FONT, font(song, 360, true, 134));  // 5: the title
    appendRecord(g, id::FONT, font(song, 240, true, 134));  // 6: the headings
    appendRecord(g, id::FONT, font(song, 220, false, 134)); // 7: the data and the stamp
    // XF 0 and the 14 after it are styles, and 15 is the default cell format. The six that follow
    // get the numbers 16 to 21 in the order of enum Xf, so the two orders must match.
    appendRecord(g, id::XF, xf(0, true, 0x20, 0x00, false));
    for (int i = 1; i < 15; ++i)
        appendRecord(g, id::XF, xf(0, true, 0x20, 0xF4, false));
    appendRecord(g, id::XF, xf(0, false, 0x20, 0x00, false)); // 15 default
    appendRecord(g, id::XF, xf(5, false, 0x12, 0x18, false)); // title
    // The heading is the only framed format, with thin lines on all four sides.
    appendRecord(g, id::XF, xf(6, false, 0x1A, 0x38, true));  // heading
    appendRecord(g, id::XF, xf(7, false, 0x10, 0x18, false)); // text
    appendRecord(g, id::XF, xf(7, false, 0x12, 0x18, false)); // centered
    appendRecord(g, id::XF, xf(7, false, 0x13, 0x18, false)); // label
    appendRecord(g, id::XF, xf(7, false, 0x11, 0x18, false)); // stamp
    appendRecord(g, 0x0293, u16s({0x8000, 0xFF00}));          // STYLE Normal
    // For each sheet, this holds where its BOUNDSHEET's 32-bit offset lands in g: just after the
    // 4-byte record header, as the offset is the payload's first field, written as 0 for now.
    std::vector<qsizetype> positions;
    for (const auto& plan : sheets) {
        positions.push_back(g.size() + 4);
        QByteArray b;
        append32(b, 0);
        append8(b, 0);
        // Type byte 0. Together with the BOF type 0x0010, Workbook::parse needs it to count the
        // sheet as a worksheet.
        append8(b, 0);
        const QString name = QString::fromUtf16(plan.name);
        append8(b, uint8_t(name.size()));
        append8(b, 1);
        for (QChar c : name)
            append16(b, c.unicode());
        appendRecord(g, id::BOUNDSHEET, b);
    }
    appendRecord(g, 0x008C, u16s({86, 86}));                          // COUNTRY
    appendRecord(g, 0x01AE, u16s({uint16_t(sheets.size()), 0x0401})); // SUPBOOK: this workbook
    {
        // A count, then for each sheet the SUPBOOK index 0 and sheet k as both first and last
        // sheet. Entry k is what name k's formula refers to.
        QByteArray x = u16s({uint16_t(sheets.size())});
        for (size_t k = 0; k < sheets.size(); ++k)
            x += u16s({0, uint16_t(k), uint16_t(k)});
        appendRecord(g, 0x0017, x); // EXTERNSHEET
    }
    for (size_t k = 0; k < sheets.size(); ++k) {
        // Print_Titles: rows 1 to 3, all columns.
        QByteArray n = u16s({0x0020});
        append8(n, 0);
        append8(n, 1);
        // 11 is the formula's length: one token byte and five 16-bit fields. k + 1 binds the name
        // to the sheet at 1-based position k + 1.
        n += u16s({11, 0, uint16_t(k + 1)});
        n += QByteArray(4, '\0');
        append8(n, 0);
        append8(n, 0x07);
        append8(n, 0x3B);
        // EXTERNSHEET entry k, rows 0 to 2 (printed rows 1 to 3), columns 0 to 0x00FF.
        n += u16s({uint16_t(k), 0, 2, 0, 0x00FF});
        appendRecord(g, id::NAME, n);
    }
    appendRecord(g, id::EOFREC, QByteArray());
    // The globals end here, so g.size() is each substream's start as it is appended. Only the
    // first sheet gets the first-sheet WINDOW2 options.
    for (size_t k = 0; k < sheets.size(); ++k) {
        put32(g.data() + positions[k], uint32_t(g.size()));
        g += sheetSubstream(sheets[k], k == 0);
    }
    return g;
}

} // namespace

// Parses the skeleton back into a Workbook, so texts, formats and merges go through the same calls
// as any report. Any Error makes it return false, with the description stored in error if error is
// given.
bool writeShippedTemplate(const QString& path, QString* error) {
    try {
        auto book = Workbook::fromStream(skeleton());
        const auto& sheets = plans();
        for (size_t k = 0; k < sheets.size(); ++k) {
            const SheetPlan& plan = sheets[k];
            const int last = int(plan.columns.size());
            // Positions count from 1, so plan k is worksheet k + 1.
            book->activate(int(k) + 1);
            book->setText(1, 1, QString::fromUtf16(plan.title));
            // Every cell of row 1 up to the last column takes the title format, not only the cell
            // holding the text. The merge then spans columns 1 to last.
            for (int c = 1; c <= last; ++c)
                book->setCellFormat(1, c, XfTitle);
            book->merge(1, 1, 1, last);
            // The label sits one column left of the stamp. For the first plan, the label is in
            // column 4 and the stamp in column 5. The stamp cell is only formatted and stays
            // empty.
            book->setText(2, plan.stampColumn - 1, QStringLiteral("制表时间:"));
            book->setCellFormat(2, plan.stampColumn - 1, XfLabel);
            book->setCellFormat(2, plan.stampColumn, XfStamp);
            for (int c = 1; c <= last; ++c) {
                book->setText(3, c, QString::fromUtf16(plan.columns[size_t(c - 1)].heading));
                book->setCellFormat(3, c, XfHeading);
            }
        }
        // The first sheet is left active, so serialize marks it as the selected tab. Passing true
        // keeps the TEMPLATE record.
        book->activate(1);
        book->save(path, true);
        return true;
    } catch (const Error& e) {
        if (error)
            *error = e.description();
        return false;
    }
}

} // namespace xls
