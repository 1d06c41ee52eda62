#!/usr/bin/python3
"""withformulas.py [--red-on-yellow-title] SOURCE TARGET SHEET ROW,COL,FORMULA ...: a
template with formulas as Gnumeric makes it. SOURCE goes through ssconvert to Gnumeric's
own file, the formulas are added to sheet SHEET (from 1; ROW and COL from 1, FORMULA in
Gnumeric's syntax), and ssconvert writes the result as an Excel 97-2003 workbook, cached
results included. --red-on-yellow-title gives the first sheet's title row red letters on
a solid yellow fill."""
import gzip
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape


def main():
    args = sys.argv[1:]
    colours = "--red-on-yellow-title" in args
    args = [a for a in args if a != "--red-on-yellow-title"]
    source, target, sheet = args[0], args[1], int(args[2])
    with tempfile.TemporaryDirectory() as tmp:
        native = os.path.join(tmp, "t.gnumeric")
        subprocess.run(["ssconvert", source, native], check=True, capture_output=True)
        xml = gzip.open(native).read().decode("utf-8")
        at = -1
        for _ in range(sheet):
            at = xml.index("</gnm:Cells>", at + 1)
        cells = ""
        for spec in args[3:]:
            row, col, formula = spec.split(",", 2)
            cells += '<gnm:Cell Row="%d" Col="%d">%s</gnm:Cell>\n' % (
                int(row) - 1, int(col) - 1, escape(formula))
        xml = xml[:at] + cells + xml[at:]
        if colours:
            plain = 'Shade="0" Indent="0" Locked="1" Hidden="0" Fore="0:0:0" Back="FFFF:FFFF:FFFF"'
            coloured = 'Shade="1" Indent="0" Locked="1" Hidden="0" Fore="FFFF:0:0" Back="FFFF:FFFF:0"'
            region = xml.index('<gnm:StyleRegion startCol="0" startRow="0"')
            at = xml.index(plain, region)
            xml = xml[:at] + coloured + xml[at + len(plain):]
        with gzip.open(native, "wb") as f:
            f.write(xml.encode("utf-8"))
        subprocess.run(["ssconvert", native, target], check=True, capture_output=True)


if __name__ == "__main__":
    main()
