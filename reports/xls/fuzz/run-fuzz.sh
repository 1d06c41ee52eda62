#!/bin/sh
# run-fuzz.sh SEED FUZZER WORKDIR SECONDS [FIXTURES]: seeds a corpus and fuzzes the reader.
set -e
seed=$1 fuzzer=$2 work=$3 seconds=$4 fixtures=${5:-}
if [ ! -x "$fuzzer" ]; then
  echo "the fuzz target was not built (build the target fuzz_xlsreader)"
  exit 77
fi
mkdir -p "$work/corpus" "$work/artifacts"
"$seed" "$work/corpus" "$fixtures"
# A template with formulas, as Gnumeric writes them, so that the evaluator gets fuzzed too.
tests=$(dirname "$0")/../../../tests/xls
if [ -n "$fixtures" ] && [ -x /usr/bin/python3 ] && command -v ssconvert >/dev/null; then
  /usr/bin/python3 "$tests/withformulas.py" "$fixtures/gnumeric.xls" "$work/formulas.xls" 1 \
    '2,1,="共"&COUNTA(B4:B300)&"件"' '2,2,=SUM(E4:E300)+MAX(A4:A9)*2' \
    '2,3,=IF(COUNT(A4:A300)>0,ROUND(AVERAGE(E4:E300),1),TEXT(F4,"yyyy-m-d"))' \
    '2,6,=LEN(B4)&MIN(E4:E9)' 2>/dev/null &&
    /usr/bin/python3 -c 'import sys; from xlrd import compdoc
sys.stdout.buffer.write(compdoc.CompDoc(open(sys.argv[1], "rb").read()).get_named_stream("Workbook"))' \
      "$work/formulas.xls" >"$work/corpus/formulas.bin" || true
fi
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus"
