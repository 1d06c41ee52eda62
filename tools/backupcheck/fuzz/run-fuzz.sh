#!/bin/sh
# run-fuzz.sh FUZZER WORKDIR SECONDS: seeds a corpus of small backups (sound ones and
# hostile ones, made by the sqlite3 program) and fuzzes the checker's decision.
set -e
fuzzer=$1 work=$2 seconds=$3
if [ ! -x "$fuzzer" ]; then
  echo "the fuzz target was not built (build the target fuzz_backupcheck)"
  exit 77
fi
if ! command -v sqlite3 >/dev/null; then
  echo "the sqlite3 program is not installed: no seeds"
  exit 77
fi
mkdir -p "$work/corpus" "$work/artifacts"
base="pragma page_size=512; create table t1(a text not null unique, b, c);
create table t2(x integer primary key autoincrement, y date); create table t3(p);
insert into t1 values ('S2004-1', 'x', 1), ('S2004-2', null, 2.5);
insert into t2(y) values ('2004-03-05');"
seed() {
  rm -f "$work/corpus/$1"
  printf '%s\n%s\n' "$base" "$2" | sqlite3 "$work/corpus/$1"
}
seed sound ""
seed index "create index i1 on t1(b collate nocase, c desc);"
seed trigger "create trigger tr after insert on t1 begin delete from t2; end;"
seed view "create view v as select * from t1;"
seed fts "create virtual table f using fts4(a);"
seed rtree "create virtual table r using rtree(id, x0, x1);"
seed expression "create index i2 on t1(lower(b));"
seed partial "create index i3 on t1(b) where c > 1;"
seed generated "create table t4(a, g as (a * 2));"
seed norowid "drop table t3; create table t3(p primary key) without rowid;"
seed missing "drop table t2;"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus"
