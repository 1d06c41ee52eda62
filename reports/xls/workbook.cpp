/*
 * Reads and writes Excel 97-2003 (BIFF8) workbook streams so that reports can fill a template and
 * save it with the rest of the file kept as it was. open or fromStream parses the stream once into
 * the globals records and one record list per sheet, noting where fonts, formats, XFs, the shared
 * string table and the window settings sit. A sheet is parsed into a CellTable only when it is
 * activated or first touched. The writing calls work on the active worksheet with rows and columns
 * from 1, so activate must come first, and they add XF or FORMAT entries as borders and dates need
 * them. serialize writes the globals back in their order with the additions inserted, rebuilds
 * changed sheets from their tables and copies the others with their offsets moved.
 */
#include "reports/xls/formula.h"
#include "reports/xls/numberformat.h"
#include "reports/xls/workbook_p.h"

#include <QFileInfo>
#include <algorithm>

namespace xls {

using namespace bytes;

// Keeps the message as a QString beside the std::string that what() returns, so description()
// gives back the text as it was passed in.
Error::Error(const QString& description)
    : std::runtime_error(description.toStdString()), description_(description) {}

// Always throws. A non-empty detail goes in full-width parentheses between the fixed message and
// the closing full stop.
void corrupt(const QString& detail) {
    QString text = QStringLiteral("工作簿文件已损坏或被截断，无法读取");
    if (!detail.isEmpty())
        text += QStringLiteral("（%1）").arg(detail);
    throw Error(text + QStringLiteral("。"));
}

// cch counts characters, not bytes. Wide characters take two bytes each, so cch 5 wide needs 10
// available bytes or the call throws. 8-bit characters become the code points 0 to 255 unchanged.
QString readUnicode(const char* p, qsizetype available, int cch, bool wide) {
    if (cch < 0 || qsizetype(cch) * (wide ? 2 : 1) > available)
        corrupt(QStringLiteral("文本超出记录"));
    QString s(cch, Qt::Uninitialized);
    QChar* out = s.data();
    for (int i = 0; i < cch; ++i)
        out[i] = wide ? QChar(u16(p + 2 * i)) : QChar(uint8_t(p[i]));
    return s;
}

// BIFF8 string header: the character count in one byte (shortLength) or two, then an option byte
// whose bit 0 means 16-bit characters. For a BOUNDSHEET name at offset 6, byte 6 is the count,
// byte 7 the flags, and the characters start at byte 8.
QString xlsText(const QByteArray& payload, qsizetype offset, bool shortLength) {
    const qsizetype head = shortLength ? 2 : 3;
    if (offset < 0 || offset + head > payload.size())
        corrupt(QStringLiteral("文本超出记录"));
    const char* p = payload.constData() + offset;
    const int cch = shortLength ? uint8_t(p[0]) : u16(p);
    const bool wide = uint8_t(p[head - 1]) & 0x01;
    return readUnicode(p + head, payload.size() - offset - head, cch, wide);
}

namespace {

// Reads 4-byte record headers (id, length) from pos until the BOF and EOF records balance, so
// substreams nested inside stay in this list. pos ends just past the closing EOF, where the next
// substream begins.
std::vector<Record> readSubstream(const QByteArray& s, qsizetype& pos) {
    std::vector<Record> recs;
    int depth = 0;
    do {
        if (pos + 4 > s.size())
            corrupt(QStringLiteral("数据在记录中途结束"));
        const uint16_t rid = u16(s.constData() + pos);
        const uint16_t len = u16(s.constData() + pos + 2);
        if (pos + 4 + len > s.size())
            corrupt(QStringLiteral("数据在记录中途结束"));
        if (recs.empty() && rid != id::BOF)
            corrupt(QStringLiteral("缺少BOF记录"));
        recs.push_back({rid, s.mid(pos + 4, len)});
        pos += 4 + len;
        if (rid == id::BOF)
            ++depth;
        else if (rid == id::EOFREC)
            --depth;
    } while (depth > 0);
    return recs;
}

// Rows and columns are counted from 1, and the maxima themselves are allowed.
void checkCell(int row, int column) {
    if (row < 1 || row > maxRows || column < 1 || column > maxColumns)
        throw Error(QStringLiteral("单元格(%1, %2)超出工作表的范围（最多%3行、%4列）。")
                        .arg(row)
                        .arg(column)
                        .arg(maxRows)
                        .arg(maxColumns));
}

// A continuous line of the weight the side already has; thin where there was none.
int continuousStyle(int style) {
    // Styles 1, 2, 5 and 7 stay as they are, 8, 10, 12 and 13 become 2, and anything else,
    // including 0 for no line, becomes 1.
    switch (style) {
    case 1:
    case 2:
    case 5:
    case 7:
        return style;
    case 8:
    case 10:
    case 12:
    case 13:
        return 2;
    default:
        return 1;
    }
}

} // namespace

// The first record must be a BOF of version 0x0600 and type 0x0005 (the globals) before any record
// is read. Every later substream is kept under the byte offset where its BOF starts, because
// BOUNDSHEET records name their sheets by that offset.
void Workbook::Impl::parse(const QByteArray& s) {
    if (s.size() < 8 || u16(s.constData()) != id::BOF)
        throw Error(QStringLiteral("文件中的工作簿数据无法识别，不是Excel 97-2003工作簿。"));
    {
        const uint16_t len = u16(s.constData() + 2);
        const uint16_t vers = u16(s.constData() + 4), dt = u16(s.constData() + 6);
        if (len < 4 || vers != 0x0600 || dt != 0x0005)
            throw Error(QStringLiteral(
                "工作簿不是Excel 97-2003格式（BIFF8），可能由更早的Excel版本保存，请先另存为Excel "
                "97-2003格式。"));
    }
    qsizetype pos = 0;
    globals = readSubstream(s, pos);
    std::map<uint32_t, std::vector<Record>> substreams;
    // Reading stops at the first position that does not start with a BOF, so trailing bytes after
    // the last substream are ignored.
    while (pos + 4 <= s.size() && u16(s.constData() + pos) == id::BOF) {
        const auto at = uint32_t(pos);
        substreams[at] = readSubstream(s, pos);
    }

    // These flags mark the globals that serialize leaves out: extra EXTSST and SST records, and
    // the CONTINUE records after an SST, because the string table is written anew as a whole.
    dropWithContinue.assign(globals.size(), false);
    for (size_t i = 0; i < globals.size(); ++i) {
        const Record& r = globals[i];
        const int at = int(i);
        switch (r.id) {
        case id::TEMPLATE:
            templateAt = at;
            break;
        case id::FONT:
            fonts.push_back(r.data);
            break;
        case id::FORMAT:
            // A FORMAT record whose text cannot be read leaves its number unmapped, but the record
            // still counts as the last FORMAT for placing added formats.
            if (r.data.size() >= 5) {
                try {
                    formats[u16(r.data.constData())] = xlsText(r.data, 2, false);
                } catch (const Error&) {
                }
            }
            lastFormatAt = at;
            break;
        case id::DATEMODE:
            date1904 = r.data.size() >= 2 && u16(r.data.constData()) == 1;
            break;
        case id::XF: {
            if (firstXfAt < 0)
                firstXfAt = at;
            // Each XF is padded or cut to 20 bytes, so the fixed offsets used later (font at 0,
            // format at 2, type at 4, byte 9, border words at 10 and 14) always exist.
            QByteArray xf = r.data;
            if (xf.size() < 20)
                xf.append(QByteArray(20 - xf.size(), '\0'));
            xfs.push_back(xf.left(20));
            lastXfAt = at;
            break;
        }
        case id::WINDOW1:
            if (window1At < 0)
                window1At = at;
            break;
        // Only the first EXTSST position is kept. serialize leaves out that record through
        // extsstAt and any later ones through their flag.
        case id::EXTSST:
            if (extsstAt < 0)
                extsstAt = at;
            else
                dropWithContinue[i] = true;
            break;
        case id::SST: {
            std::vector<QByteArray> segments{r.data};
            size_t j = i + 1;
            while (j < globals.size() && globals[j].id == id::CONTINUE) {
                segments.push_back(globals[j].data);
                dropWithContinue[j++] = true;
            }
            if (sstAt < 0) {
                sstAt = at;
                sst.parse(segments);
            } else {
                dropWithContinue[i] = true;
            }
            break;
        }
        case id::BOUNDSHEET: {
            if (r.data.size() < 8)
                corrupt(QStringLiteral("工作表目录记录太短"));
            Sheet sheet;
            // The offset is the payload's first 32 bits, the type is byte 5 and the name starts at
            // byte 6. A sheet whose offset matches no substream throws.
            sheet.oldPosition = u32(r.data.constData());
            sheet.type = uint8_t(r.data[5]);
            sheet.name = xlsText(r.data, 6, true);
            sheet.boundsheetAt = i;
            auto it = substreams.find(sheet.oldPosition);
            if (it == substreams.end())
                corrupt(QStringLiteral("工作表“%1”的位置错误").arg(sheet.name));
            sheet.records = std::move(it->second);
            substreams.erase(it);
            const Record& bof = sheet.records.front();
            // A sheet counts as a worksheet only if it has type 0 and its BOF has type 0x0010.
            // Other sheets stay in sheets and are written back, but they cannot be activated.
            const bool worksheet =
                sheet.type == 0 && bof.data.size() >= 4 && u16(bof.data.constData() + 2) == 0x0010;
            if (worksheet)
                worksheets.push_back(int(sheets.size()));
            sheets.push_back(std::move(sheet));
            break;
        }
        default:
            break;
        }
    }
    // XFs at this index and above are the ones added during this session. serialize writes them
    // after the last XF it read, so their numbers stay valid.
    xfsAsRead = int(xfs.size());
}

// The sheet is parsed at most once. The table is cached on the Sheet and reused by every later
// call.
CellTable& Workbook::Impl::table(int sheet) {
    Sheet& s = sheets[size_t(sheet)];
    if (!s.table) {
        auto t = std::make_unique<CellTable>();
        t->parse(s.records);
        s.table = std::move(t);
    }
    return *s.table;
}

// Parsing on demand fills a cache in a const method, hence the const_cast.
const CellTable& Workbook::Impl::tableForReading(int sheet) const {
    return const_cast<Impl*>(this)->table(sheet);
}

// Takes 0-based coordinates. It marks the sheet changed even when the cell already exists. A new
// cell starts Blank with the default format that the table gives for that row and column.
Cell& Workbook::Impl::cellAt(int row, int col) {
    CellTable& t = table(active);
    sheets[size_t(active)].changed = true;
    auto [it, inserted] = t.cells.try_emplace(cellKey(row, col));
    if (inserted) {
        it->second.kind = CellKind::Blank;
        it->second.xf = t.defaultXf(row, col, int(xfs.size()));
    }
    return it->second;
}

// borderClone maps a source XF to its bordered copy and the copy to itself, so framing a cell
// twice, or many cells sharing one format, adds one XF. An XF number past the list falls back to
// 15, the default cell format, or to 0.
uint16_t Workbook::Impl::withBorders(uint16_t xf) {
    auto known = borderClone.find(xf);
    if (known != borderClone.end())
        return known->second;
    if (xf >= xfs.size())
        xf = xfs.size() > 15 ? 15 : 0;
    QByteArray clone = xfs.empty() ? QByteArray(20, '\0') : xfs[xf];
    char* p = clone.data();
    uint16_t type = u16(p + 4);
    // Only the low two bits of the type word are kept, which clears the 0x0004 style bit.
    if (type & 0x0004) // a style's format: the clone is a cell format under Normal
        type = uint16_t(type & 0x0003);
    put16(p + 4, type);
    p[9] = char(uint8_t(p[9]) | 0x20);
    uint32_t lines = u32(p + 10), colours = u32(p + 14);
    const int styleShift[4] = {0, 4, 8, 12};
    const int colourShift[4] = {16, 23, 0, 7}; // left, right in lines; top, bottom in colours
    // Each side's 4-bit style goes through continuousStyle. A side that had no line also gets
    // colour 0x40: a side stored as 0 becomes thin with that colour, and one stored as 8 becomes 2
    // with its colour kept.
    for (int side = 0; side < 4; ++side) {
        const int old = int((lines >> styleShift[side]) & 0xF);
        lines = (lines & ~(0xFu << styleShift[side])) |
                (uint32_t(continuousStyle(old)) << styleShift[side]);
        if (old == 0) {
            uint32_t& word = side < 2 ? lines : colours;
            word = (word & ~(0x7Fu << colourShift[side])) | (0x40u << colourShift[side]);
        }
    }
    put32(p + 10, lines);
    put32(p + 14, colours);
    // If the XF already had continuous lines and set colours, the clone equals it and the cell
    // keeps its own number.
    if (!xfs.empty() && clone == xfs[xf]) {
        borderClone[xf] = xf;
        return xf;
    }
    if (int(xfs.size()) >= maxXfs)
        throw Error(
            QStringLiteral("工作簿中的单元格格式太多（超过%1种），无法再加边框。").arg(maxXfs));
    const auto added = uint16_t(xfs.size());
    xfs.push_back(clone);
    borderClone[xf] = added;
    borderClone[added] = added;
    return added;
}

// Reuses the number of any format with the same text. Otherwise it takes the first free number
// from 164: with 164 and 165 taken, the new format gets 166. addedFormats lists the numbers that
// serialize must write as FORMAT records.
uint16_t Workbook::Impl::formatNumber(const QString& format) {
    for (const auto& [number, text] : formats)
        if (text == format)
            return number;
    // Numbers below 164 are the built-in formats.
    uint16_t number = 164;
    while (formats.count(number) && number < 0xFFFF)
        ++number;
    formats[number] = format;
    addedFormats.push_back(number);
    return number;
}

// The number at offset 2 is looked up first in the workbook's own FORMAT records, then among the
// built-in formats. A number unknown to both, or an XF number past the list, reads as General.
QString Workbook::Impl::formatOfXf(uint16_t xf) const {
    if (xf >= xfs.size())
        return QStringLiteral("General");
    const uint16_t number = u16(xfs[xf].constData() + 2);
    auto it = formats.find(number);
    if (it != formats.end())
        return it->second;
    const QString builtin = builtinFormat(number);
    return builtin.isEmpty() ? QStringLiteral("General") : builtin;
}

// Uses the same memo scheme as withBorders, through dateClone. An XF whose format already shows a
// date is kept as it is.
uint16_t Workbook::Impl::withDateFormat(uint16_t xf) {
    auto known = dateClone.find(xf);
    if (known != dateClone.end())
        return known->second;
    if (xf >= xfs.size())
        xf = xfs.size() > 15 ? 15 : 0;
    if (!xfs.empty() && isDateFormat(formatOfXf(xf))) {
        dateClone[xf] = xf; // the template's own date format stays
        return xf;
    }
    QByteArray clone = xfs.empty() ? QByteArray(20, '\0') : xfs[xf];
    char* p = clone.data();
    put16(p + 2, formatNumber(QStringLiteral("yyyy-m-d")));
    uint16_t type = u16(p + 4);
    if (type & 0x0004) // a style's format: the clone is a cell format under Normal
        type = uint16_t(type & 0x0003);
    put16(p + 4, type);
    p[9] = char(uint8_t(p[9]) | 0x04); // the number format differs from the parent's
    if (int(xfs.size()) >= maxXfs)
        throw Error(
            QStringLiteral("工作簿中的单元格格式太多（超过%1种），无法再写日期。").arg(maxXfs));
    const auto added = uint16_t(xfs.size());
    xfs.push_back(clone);
    dateClone[xf] = added;
    dateClone[added] = added;
    return added;
}

// The formats are indexed by XF number for the formula Evaluator.
std::vector<QString> Workbook::Impl::formatsOfXfs() const {
    std::vector<QString> out;
    out.reserve(xfs.size());
    for (size_t x = 0; x < xfs.size(); ++x)
        out.push_back(formatOfXf(uint16_t(x)));
    return out;
}

// Gives a height for a row that has no ROW record of its own. The largest font among the row's
// cells sets the height. For example, 220 twips gives 220 * 145 / 100 = 319, then (319 + 14) / 15
// * 15 = 330. The result never goes below the sheet's default height and stays within 1 to 8190.
uint16_t Workbook::Impl::addedRowHeight(const CellTable& t, int row, uint16_t defaultHeight) const {
    int points20 = 0; // the largest font of the row, in twips
    for (auto c = t.cells.lower_bound(cellKey(row, 0)),
              end = t.cells.lower_bound(cellKey(row + 1, 0));
         c != end; ++c) {
        if (c->second.xf >= xfs.size())
            continue;
        int font = u16(xfs[c->second.xf].constData());
        // FONT records are stored without a gap, so font numbers 5 and up sit one lower in fonts.
        if (font >= 4)
            --font; // the format has no font number 4
        if (font >= 0 && size_t(font) < fonts.size() && fonts[size_t(font)].size() >= 2)
            points20 = std::max(points20, int(u16(fonts[size_t(font)].constData())));
    }
    // Chinese faces take about 1.45 times their size from line to line; whole pixels at
    // 96 dpi (15 twips) above that. A template's taller default stays.
    const int needed = (points20 * 145 / 100 + 14) / 15 * 15;
    return uint16_t(std::clamp(std::max(needed, int(defaultHeight & 0x7FFF)), 1, 8190));
}

// Sheets that were never parsed need nothing rewritten. Cells come in key order, row first (the
// row is key >> 8), so each row without a ROW record gets one height.
CellTable::Rewrites Workbook::Impl::rewritesFor(int sheet) const {
    CellTable::Rewrites out;
    const Sheet& sh = sheets[size_t(sheet)];
    if (!sh.table)
        return out;
    const CellTable& t = *sh.table;
    const std::vector<QString> formatsOfXf = formatsOfXfs();
    Evaluator evaluator(t, sst, date1904, formatsOfXf);
    int lastRow = -1;
    const uint16_t defaultHeight = t.defaultRowHeight();
    for (const auto& [key, c] : t.cells) {
        const int row = int(key >> 8);
        if (row != lastRow && !t.rows.count(uint16_t(row)))
            out.rowHeights[row] = addedRowHeight(t, row, defaultHeight);
        lastRow = row;
        if (c.kind != CellKind::Raw || c.rawId() != id::FORMULA)
            continue;
        const auto fresh = evaluator.evaluate(key);
        // A formula the Evaluator can compute is written with its result. Any other formula is
        // written marked for recalculation.
        out.raw[key] = fresh ? formulaWithResult(c.raw, *fresh) : formulaMarkedForRecalc(c.raw);
    }
    return out;
}

QByteArray Workbook::Impl::serialize(bool keepTemplate) const {
    QByteArray out;
    // The estimate only sizes the reserve: changed sheets are guessed at 14 bytes per cell plus
    // 4096, and the other sheets at their exact record sizes.
    qsizetype estimate = 0;
    for (const auto& r : globals)
        estimate += 4 + r.data.size();
    for (const auto& sh : sheets) {
        if (sh.table && sh.changed)
            estimate += qsizetype(sh.table->cells.size()) * 14 + 4096;
        else
            for (const auto& r : sh.records)
                estimate += 4 + r.data.size();
    }
    out.reserve(estimate + 8192);

    // The SST's total of label references, moved by the difference that each changed sheet's edits
    // made, and held within 0 to UINT32_MAX.
    int64_t refs = sst.total;
    for (const auto& sh : sheets)
        if (sh.table && sh.changed)
            refs += int64_t(sh.table->labelRefs()) - int64_t(sh.table->labelRefsAsRead);
    const auto totalRefs = uint32_t(std::clamp<int64_t>(refs, 0, UINT32_MAX));

    const bool addedXfs = int(xfs.size()) > xfsAsRead;
    std::vector<qsizetype> boundsheetPatch(sheets.size(), -1);
    std::map<size_t, size_t> sheetOfBoundsheet;
    for (size_t k = 0; k < sheets.size(); ++k)
        sheetOfBoundsheet[sheets[k].boundsheetAt] = k;
    bool sstWritten = false;
    bool anyChanged = false;
    for (const auto& sh : sheets)
        anyChanged = anyChanged || (sh.table && sh.changed);
    auto appendAddedFormats = [this](QByteArray& o) {
        for (uint16_t number : addedFormats) {
            QByteArray f;
            const QString& text = formats.at(number);
            append16(f, number);
            append16(f, uint16_t(text.size()));
            append8(f, 1);
            for (QChar c : text)
                append16(f, c.unicode());
            appendRecord(o, id::FORMAT, f);
        }
    };
    for (size_t i = 0; i < globals.size(); ++i) {
        const Record& r = globals[i];
        if (dropWithContinue[i] || int(i) == extsstAt)
            continue;
        if (r.id == id::TEMPLATE && !keepTemplate)
            continue;
        // Once XFs have been added, XFCRC and XFEXT records are left out.
        if (addedXfs && (r.id == id::XFCRC || r.id == id::XFEXT))
            continue;
        if (int(i) == sstAt) {
            sst.write(out, totalRefs);
            sstWritten = true;
            continue;
        }
        // A workbook that had no SST gets one just before its last globals record, its EOF, but
        // only if strings were added.
        if (i + 1 == globals.size() && !sstWritten && !sst.strings.empty()) {
            sst.write(out, totalRefs);
            sstWritten = true;
        }
        // Without any FORMAT record, added formats go just before the first XF. Otherwise they
        // follow the last FORMAT, below.
        if (int(i) == firstXfAt && lastFormatAt < 0)
            appendAddedFormats(out);
        if (r.id == id::BOUNDSHEET) {
            auto k = sheetOfBoundsheet.find(i);
            // This records where the sheet's 32-bit offset lands (after the 4-byte header), to be
            // patched once the sheet's start is known.
            if (k != sheetOfBoundsheet.end())
                boundsheetPatch[k->second] = out.size() + 4;
        }
        // WINDOW1 gets the active sheet as the shown tab (offset 10), the first visible tab is
        // pulled back so it is not past it (offset 12), and the count of selected tabs is set to 1
        // (offset 14).
        if (int(i) == window1At && active >= 0 && r.data.size() >= 16) {
            QByteArray w = r.data;
            const auto tab = uint16_t(active);
            put16(w.data() + 10, tab);
            if (u16(w.constData() + 12) > tab)
                put16(w.data() + 12, tab);
            put16(w.data() + 14, 1);
            appendRecord(out, r.id, w);
        } else if (r.id == id::RECALCID && r.data.size() >= 8 && anyChanged) {
            // An engine older than any reader's: spreadsheet programs recalculate on opening.
            QByteArray calc = r.data;
            put32(calc.data() + 4, 0);
            appendRecord(out, r.id, calc);
        } else {
            appendRecord(out, r.id, r.data);
        }
        if (int(i) == lastFormatAt)
            appendAddedFormats(out);
        // The added XFs follow the last read XF, so they get the numbers from xfsAsRead upward, as
        // when they were added.
        if (int(i) == lastXfAt)
            for (size_t x = size_t(xfsAsRead); x < xfs.size(); ++x)
                appendRecord(out, id::XF, xfs[x]);
    }

    for (size_t k = 0; k < sheets.size(); ++k) {
        const Sheet& sh = sheets[k];
        const qsizetype start = out.size();
        if (boundsheetPatch[k] >= 0)
            put32(out.data() + boundsheetPatch[k], uint32_t(start));
        // selected is -1 when no sheet was activated. Then WINDOW2 records are copied untouched.
        const int selected = active < 0 ? -1 : (int(k) == active ? 1 : 0);
        if (sh.table && sh.changed) {
            sh.table->write(out, selected, rewritesFor(int(k)));
            continue;
        }
        // An unchanged sheet is copied record by record. INDEX holds absolute offsets from byte 12
        // on, which move with the sheet: a sheet read at 5000 and written at 5200 turns 6000 into
        // 6200, and zero entries stay zero. Only records at depth 1 are changed, not those of
        // nested substreams.
        const int64_t shift = int64_t(start) - int64_t(sh.oldPosition);
        int depth = 0;
        for (const Record& r : sh.records) {
            if (r.id == id::BOF)
                ++depth;
            if (depth == 1 && r.id == id::INDEX && r.data.size() >= 16) {
                QByteArray index = r.data;
                for (qsizetype at = 12; at + 4 <= index.size(); at += 4) {
                    const uint32_t v = u32(index.constData() + at);
                    if (v != 0)
                        put32(index.data() + at, uint32_t(int64_t(v) + shift));
                }
                appendRecord(out, r.id, index);
            } else if (depth == 1 && r.id == id::WINDOW2 && r.data.size() >= 2 && selected >= 0) {
                QByteArray w = r.data;
                const uint16_t g = u16(w.constData());
                // Sets both 0x0600 bits on the active sheet and clears them on the others, so that
                // one tab is selected.
                put16(w.data(), selected ? uint16_t(g | 0x0600) : uint16_t(g & ~0x0600));
                appendRecord(out, r.id, w);
            } else {
                appendRecord(out, r.id, r.data);
            }
            if (r.id == id::EOFREC)
                --depth;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------

Workbook::Workbook(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Workbook::~Workbook() = default;

// Parse errors are thrown again with the file name in front. The file's other streams (extras) are
// kept so that save writes them back.
std::unique_ptr<Workbook> Workbook::open(const QString& path) {
    ole::Contents contents = ole::read(path);
    auto impl = std::make_unique<Impl>();
    try {
        impl->parse(contents.workbook);
    } catch (const Error& e) {
        throw Error(QStringLiteral("“%1”：%2").arg(QFileInfo(path).fileName(), e.description()));
    }
    impl->extras = contents.extras;
    return std::unique_ptr<Workbook>(new Workbook(std::move(impl)));
}

std::unique_ptr<Workbook> Workbook::fromStream(const QByteArray& stream) {
    auto impl = std::make_unique<Impl>();
    impl->parse(stream);
    return std::unique_ptr<Workbook>(new Workbook(std::move(impl)));
}

int Workbook::worksheetCount() const {
    return int(d->worksheets.size());
}

// position counts worksheets only, from 1. Out of range gives an empty name.
QString Workbook::worksheetName(int position) const {
    if (position < 1 || position > worksheetCount())
        return {};
    return d->sheets[size_t(d->worksheets[size_t(position - 1)])].name;
}

void Workbook::activate(int position) {
    if (position < 1 || position > worksheetCount())
        throw Error(QStringLiteral("工作簿中没有第%1个工作表（共有%2个工作表）。")
                        .arg(position)
                        .arg(worksheetCount()));
    const int sheet = d->worksheets[size_t(position - 1)];
    // The sheet is parsed here, so a damaged sheet throws at activation rather than at the first
    // write.
    d->table(sheet);
    d->active = sheet;
}

// Returns 0 when no sheet has been activated.
int Workbook::activeWorksheet() const {
    for (size_t k = 0; k < d->worksheets.size(); ++k)
        if (d->worksheets[k] == d->active)
            return int(k) + 1;
    return 0;
}

static void requireActive(const Workbook::Impl& d) {
    if (d.active < 0)
        throw Error(QStringLiteral("尚未选定工作表。"));
}

// The checked cell a new value goes into; the record it was read from no longer stands.
static Cell& cellForValue(Workbook::Impl& d, int row, int column) {
    requireActive(d);
    checkCell(row, column);
    Cell& c = d.cellAt(row - 1, column - 1);
    c.raw.clear();
    return c;
}

void Workbook::setNumber(int row, int column, qint64 value) {
    Cell& c = cellForValue(*d, row, column);
    // The RK form holds 30-bit integers shifted left by two, with bit 1 marking an integer: 5 is
    // stored as 22, and -1 as 0xFFFFFFFE. Values outside ±2^29 are stored as doubles.
    if (value >= -(qint64(1) << 29) && value < (qint64(1) << 29)) {
        c.kind = CellKind::Rk;
        c.value = uint32_t((uint32_t(value) << 2) | 2u);
    } else {
        c.kind = CellKind::Number;
        c.number = double(value);
    }
}

void Workbook::setReal(int row, int column, double value) {
    Cell& c = cellForValue(*d, row, column);
    c.kind = CellKind::Number;
    c.number = value;
}

void Workbook::setDate(int row, int column, const QDate& date) {
    if (!date.isValid()) {
        clear(row, column);
        return;
    }
    // The serial is cut to whole days by setNumber.
    const double serial = dateSerial(date, d->date1904);
    if (serial < 61) { // before 1900-3-1 spreadsheet programs count days differently
        setText(row, column,
                QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day()));
        return;
    }
    Cell& c = cellForValue(*d, row, column);
    // The date format goes on first. setNumber fetches the same cell again and sets only its
    // value, so the format stays.
    c.xf = d->withDateFormat(c.xf);
    setNumber(row, column, qint64(serial));
}

void Workbook::setText(int row, int column, const QString& text) {
    if (text.isEmpty()) {
        clear(row, column);
        return;
    }
    Cell& c = cellForValue(*d, row, column);
    QString t = text;
    // Text is cut to maxCellText. If the last kept unit is a high surrogate, it goes too, so no
    // surrogate pair is split.
    if (t.size() > maxCellText) {
        qsizetype n = maxCellText;
        if (t[n - 1].isHighSurrogate())
            --n;
        t.truncate(n);
    }
    c.kind = CellKind::Sst;
    c.value = d->sst.add(t);
}

void Workbook::clear(int row, int column) {
    requireActive(*d);
    checkCell(row, column);
    CellTable& t = d->table(d->active);
    // Only an existing cell is touched. It stays as Blank with its XF, so its formatting remains
    // after the value is gone.
    auto it = t.cells.find(cellKey(row - 1, column - 1));
    if (it == t.cells.end())
        return;
    d->sheets[size_t(d->active)].changed = true;
    it->second.kind = CellKind::Blank;
    it->second.raw.clear();
}

void Workbook::setBorders(int row1, int column1, int row2, int column2) {
    requireActive(*d);
    checkCell(row1, column1);
    checkCell(row2, column2);
    // The corners may come in any order. Every cell of the rectangle is created if missing and
    // framed.
    if (row1 > row2)
        std::swap(row1, row2);
    if (column1 > column2)
        std::swap(column1, column2);
    for (int r = row1 - 1; r < row2; ++r)
        for (int c = column1 - 1; c < column2; ++c) {
            Cell& cell = d->cellAt(r, c);
            cell.xf = d->withBorders(cell.xf);
        }
}

void Workbook::setCellFormat(int row, int column, int xf) {
    requireActive(*d);
    checkCell(row, column);
    // Any XF that exists may be used, including those added in this session, such as the
    // template's XfTitle to XfStamp.
    if (xf < 0 || xf >= int(d->xfs.size()))
        throw Error(QStringLiteral("单元格格式编号%1不存在。").arg(xf));
    d->cellAt(row - 1, column - 1).xf = uint16_t(xf);
}

void Workbook::merge(int row1, int column1, int row2, int column2) {
    requireActive(*d);
    checkCell(row1, column1);
    checkCell(row2, column2);
    // Merges are kept in 0-based form on the table and written with the sheet, which is marked
    // changed for that reason.
    d->table(d->active).newMerges.push_back({row1 - 1, column1 - 1, row2 - 1, column2 - 1});
    d->sheets[size_t(d->active)].changed = true;
}

// keepTemplate decides whether the TEMPLATE record, if the workbook has one, is written.
QByteArray Workbook::stream(bool keepTemplate) const {
    return d->serialize(keepTemplate);
}

void Workbook::save(const QString& path, bool keepTemplate) const {
    ole::write(path, d->serialize(keepTemplate), d->extras.get());
}

} // namespace xls
