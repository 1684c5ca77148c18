#!/usr/bin/python3
# Prints a table as JSON through dbfread: its encoding, fields and records (memo text included).
import json
import sys

from dbfread import DBF

table = DBF(sys.argv[1], load=True)
out = {
    "encoding": table.encoding,
    "fields": [[f.name, f.type, f.length, f.decimal_count] for f in table.fields],
    "records": [[None if v is None else (v if isinstance(v, (bool, int, float, str)) else str(v))
                 for v in rec.values()] for rec in table.records],
}
json.dump(out, sys.stdout, ensure_ascii=False)
