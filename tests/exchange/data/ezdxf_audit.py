# Reads DXF files with ezdxf and audits each; prints, one line each and after a "FILE"
# line per file, every warning ezdxf logs while reading and auditing and every error and
# fix its audit reports. A clean file prints its FILE line alone.
import logging
import sys

import ezdxf


class Collect(logging.Handler):
    def __init__(self):
        super().__init__(logging.WARNING)
        self.lines = []

    def emit(self, record):
        self.lines.append(record.getMessage())


handler = Collect()
log = logging.getLogger("ezdxf")
log.addHandler(handler)
log.propagate = False

for path in sys.argv[1:]:
    handler.lines.clear()
    print("FILE " + path)
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    for line in handler.lines:
        print("WARNING " + line)
    for e in auditor.errors:
        print("ERROR %s %s" % (e.code, e.message))
    for f in auditor.fixes:
        print("FIX %s %s" % (f.code, f.message))
