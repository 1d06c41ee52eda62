#!/usr/bin/python3
"""withformulas.py SOURCE TARGET SHEET ROW,COL,FORMULA ...: a template with formulas as
Gnumeric makes it. SOURCE goes through ssconvert to Gnumeric's own file, the formulas are
added to sheet SHEET (from 1; ROW and COL from 1, FORMULA in Gnumeric's syntax), and
ssconvert writes the result as an Excel 97-2003 workbook, cached results included."""
import gzip
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape


def main():
    source, target, sheet = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with tempfile.TemporaryDirectory() as tmp:
        native = os.path.join(tmp, "t.gnumeric")
        subprocess.run(["ssconvert", source, native], check=True, capture_output=True)
        xml = gzip.open(native).read().decode("utf-8")
        at = -1
        for _ in range(sheet):
            at = xml.index("</gnm:Cells>", at + 1)
        cells = ""
        for spec in sys.argv[4:]:
            row, col, formula = spec.split(",", 2)
            cells += '<gnm:Cell Row="%d" Col="%d">%s</gnm:Cell>\n' % (
                int(row) - 1, int(col) - 1, escape(formula))
        xml = xml[:at] + cells + xml[at:]
        with gzip.open(native, "wb") as f:
            f.write(xml.encode("utf-8"))
        subprocess.run(["ssconvert", native, target], check=True, capture_output=True)


if __name__ == "__main__":
    main()
