#!/usr/bin/python3
# Reads every table named on the command line through dbfread and prints, per table, its field
# names and each record's kh, xm, fs, qk and chk as JSON (an error text when it cannot be read).
import json
import sys

from dbfread import DBF

out = []
for path in sys.argv[1:]:
    try:
        table = DBF(path, encoding='gbk', load=True)
        out.append({
            "fields": [f.name.lower() for f in table.fields],
            "records": [[rec.get(k) for k in ("kh", "xm", "fs", "qk", "chk")]
                        for rec in ({k.lower(): v for k, v in r.items()} for r in table.records)],
        })
    except Exception as e:  # any failure is the finding
        out.append({"error": repr(e)})
json.dump(out, sys.stdout, ensure_ascii=False)
