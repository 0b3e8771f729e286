# Makes the DXF files the import tests read, then reads them back with ezdxf and prints
# what the importer has to deliver from each, one record per line:
#   FILE <name>
#   HEADER <$ACADVER> <insbase x,y> <extmin x,y> <extmax x,y>
#   LAYER <name> <color> <linetype>        LTYPE <name> <dash>...
#   LINE|CIRCLE|ARC|TEXT|POLYLINE <layer> <linetype> <numbers...> [<text>]
# Names and texts are hex-encoded UTF-8 ("-" for empty); reals use repr precision.
# Block references are exploded the way the importer does it: layer 0, colour and line
# type BYBLOCK take the reference's; entities on layers that are off are left out.
# MTEXT becomes one TEXT record per non-empty line (text only is compared, the
# position by the C++ test); ELLIPSE and SPLINE become polylines through the curve's
# points at the parameters the importer uses.
#
# Usage: ezdxf_import.py <output folder>
#        ezdxf_import.py --dump <file>...      (ezdxf's strict reader)
#        ezdxf_import.py --recover <file>...   (ezdxf's recover mode, for damaged files)
import math
import re
import sys

import ezdxf
from ezdxf.tools.text import plain_mtext

SEGMENTS = 96  # per full turn of an ellipse


def unescape(s):
    # "\U+XXXX" escapes are characters in every version, as the importer reads them.
    return re.sub(r"\\U\+([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), s)


def hx(s):
    # Bytes that the file's code page does not decode come back as they were.
    return unescape(s).encode("utf-8", "surrogateescape").hex() if s else "-"


def r(v):
    return repr(float(v))


def scene(doc, modern, japanese):
    doc.linetypes.add("DASHED2", pattern=[0.75, 0.5, -0.25], description="Dashed __ __")
    doc.layers.add("VISIBLE", color=3, linetype="DASHED2")
    off = doc.layers.add("HIDDEN_LAYER", color=5)
    off.off()
    doc.layers.add("図面層" if japanese else "PLAN", color=1)
    msp = doc.modelspace()

    msp.add_line((0, 0), (100.25, 50.5), dxfattribs={"layer": "VISIBLE", "linetype": "DASHED2"})
    msp.add_line((5, 5), (6, 6), dxfattribs={"layer": "HIDDEN_LAYER"})
    msp.add_circle((10, 20), 7.5, dxfattribs={"layer": "VISIBLE"})
    msp.add_arc((30, 40), 12.0, 15.0, 250.0)
    msp.add_text("図面ABC" if japanese else "PLAN ABC",
                 dxfattribs={"insert": (3, 4), "height": 2.5, "rotation": 30, "width": 0.8,
                             "layer": "図面層" if japanese else "PLAN"})
    msp.add_polyline2d([(0, 0, 0), (10, 0, 0.5), (10, 10, 0), (0, 10, -0.25)], format="xyb",
                       close=True)

    inner = doc.blocks.new("INNER", base_point=(1, 1))
    inner.add_line((1, 1), (5, 1))  # on layer 0: takes the reference's layer
    inner.add_arc((3, 3), 2, 0, 90, dxfattribs={"layer": "VISIBLE"})
    inner.add_circle((4, 4), 1, dxfattribs={"color": 0})
    outer = doc.blocks.new("OUTER", base_point=(0, 0))
    outer.add_blockref("INNER", (10, 0), dxfattribs={"rotation": 30, "xscale": 2, "yscale": 2})
    outer.add_text("内側" if japanese else "IN", dxfattribs={"insert": (0, -5), "height": 1.5})
    if modern:
        outer.add_lwpolyline([(0, 0, 0, 0, 0.4), (6, 0, 0, 0, 0), (6, 3, 0, 0, 0)],
                             format="xyseb")
    else:
        outer.add_polyline2d([(0, 0, 0.4), (6, 0, 0), (6, 3, 0)], format="xyb")
    outer.add_attdef("NO", (0, 8), dxfattribs={"height": 1.0})  # a template: never shown
    ref = msp.add_blockref("OUTER", (100, 50), dxfattribs={"rotation": 45, "xscale": 1.5,
                                                           "yscale": 1.5, "layer": "VISIBLE"})
    ref.add_attrib("NO", "図番 A-1" if japanese else "A-1", (120, 40),
                   dxfattribs={"height": 2.0, "rotation": 10})
    ref.add_attrib("SECRET", "hidden", (120, 30), dxfattribs={"flags": 1})
    msp.add_blockref("INNER", (-20, -20), dxfattribs={"xscale": -1, "yscale": 1})
    # Seen from below: x runs the other way.
    msp.add_blockref("INNER", (30, -60), dxfattribs={"extrusion": (0, 0, -1), "rotation": 20})
    # On a layer that is off: what the block holds on layer 0 is off with it.
    msp.add_blockref("INNER", (50, -50), dxfattribs={"layer": "HIDDEN_LAYER"})

    if modern:
        msp.add_lwpolyline([(0, 0, 0, 0, 1.0), (20, 0, 0, 0, 0), (20, 20, 0, 0, -0.5), (0, 20)],
                           format="xyseb", close=True, dxfattribs={"layer": "VISIBLE"})
        msp.add_lwpolyline([(1, 1), (2, 3), (4, 1)], dxfattribs={"const_width": 0.5})
        msp.add_mtext("一行目\\P{\\fArial|b1;二行目} 続き\\P\\PA{\\H2x;B}",
                      dxfattribs={"insert": (200, 100), "char_height": 3.0, "layer": "VISIBLE"})
        dim = msp.add_linear_dim(base=(0, -30), p1=(0, -20), p2=(40, -20),
                                 dxfattribs={"layer": "VISIBLE"})
        dim.render()
        msp.add_ellipse((50, 50), major_axis=(20, 10), ratio=0.5, start_param=0.5,
                        end_param=4.0)
        msp.add_ellipse((80, 50), major_axis=(0, 10), ratio=0.3)
        msp.add_open_spline([(0, 0), (10, 20), (30, 20), (40, 0), (60, -10)], degree=3)
        msp.add_rational_spline([(0, 0), (10, 20), (30, 20), (40, 0)], weights=[1, 2, 0.5, 1],
                                degree=2)


def make(folder):
    files = []
    # R2004 in its default code page writes the Japanese texts as \U+XXXX escapes.
    for name, version, encoding, japanese in [
        ("r12_cp932.dxf", "R12", "cp932", True),
        ("r12_ascii.dxf", "R12", None, False),
        ("r2000_cp932.dxf", "R2000", "cp932", True),
        ("r2004_escaped.dxf", "R2004", None, True),
        ("r2018_utf8.dxf", "R2018", None, True),
    ]:
        doc = ezdxf.new(version)
        if encoding:
            doc.encoding = encoding
        scene(doc, version != "R12", japanese)
        path = folder + "/" + name
        doc.saveas(path)
        files.append(path)
    return files


class Out:
    def __init__(self, doc):
        self.doc = doc

    def off(self, layer):
        try:
            return self.doc.layers.get(layer).is_off()
        except ezdxf.DXFTableEntryError:
            return False

    def head(self, e):
        return hx(e.dxf.layer) + " " + hx(e.dxf.get("linetype", ""))

    def points(self, e, pts, closed):
        print("POLYLINE %s %d %d %s" % (self.head(e), 1 if closed else 0, len(pts),
                                        " ".join("%s %s %s" % (r(x), r(y), r(b)) for x, y, b in pts)))

    def emit(self, e, parent=None):
        if parent is not None:
            if e.dxf.layer == "0":
                e.dxf.layer = parent.dxf.layer
            if e.dxf.get("color", 256) == 0:
                e.dxf.color = parent.dxf.get("color", 256)
            if e.dxf.get("linetype", "").upper() == "BYBLOCK":
                e.dxf.linetype = parent.dxf.get("linetype", "")
        t = e.dxftype()
        # What ezdxf keeps in a plane seen from below, the importer delivers seen from above.
        down = t != "INSERT" and e.dxf.hasattr("extrusion") and e.dxf.extrusion.z < 0
        if t == "INSERT":
            for sub in e.virtual_entities():
                self.emit(sub, e)
            for a in e.attribs:
                if not a.is_invisible:
                    self.emit(a, parent)
            return
        if t == "DIMENSION":
            for sub in e.virtual_entities():
                self.emit(sub, e)
            return
        if self.off(e.dxf.layer):
            return
        if t == "LINE":
            s, n = e.dxf.start, e.dxf.end
            print("LINE %s %s %s %s %s" % (self.head(e), r(s.x), r(s.y), r(n.x), r(n.y)))
        elif t == "CIRCLE":
            c = e.dxf.center
            cx = -c.x if down else c.x
            print("CIRCLE %s %s %s %s" % (self.head(e), r(cx), r(c.y), r(e.dxf.radius)))
        elif t == "ARC":
            c = e.dxf.center
            a0, a1 = e.dxf.start_angle, e.dxf.end_angle
            cx = c.x
            if down:
                cx, a0, a1 = -c.x, 180.0 - a1, 180.0 - a0
            print("ARC %s %s %s %s %s %s" % (self.head(e), r(cx), r(c.y), r(e.dxf.radius),
                                           r(a0 % 360), r(a1 % 360)))
        elif t in ("TEXT", "ATTRIB"):
            p = e.dxf.insert
            print("TEXT %s %s %s %s %s %s %s" % (self.head(e), r(p.x), r(p.y), r(e.dxf.height),
                                               r(e.dxf.rotation % 360), r(e.dxf.get("width", 1.0)),
                                               hx(e.dxf.text)))
        elif t == "MTEXT":
            text = unescape(e.text)
            for line in plain_mtext(text, split=True):
                if line:
                    print("TEXT %s - - - - - %s" % (self.head(e), hx(line)))
        elif t == "POLYLINE":
            pts = [(v.dxf.location.x, v.dxf.location.y, v.dxf.get("bulge", 0.0)) for v in e.vertices]
            if down:
                pts = [(-x, y, -b) for x, y, b in pts]
            self.points(e, pts, e.is_closed)
        elif t == "LWPOLYLINE":
            pts = [(x, y, b) for x, y, b in e.get_points("xyb")]
            if down:
                pts = [(-x, y, -b) for x, y, b in pts]
            self.points(e, pts, e.closed)
        elif t == "ELLIPSE":
            el = e.construction_tool()
            span = el.param_span
            full = span > 2 * math.pi - 1e-9
            span = min(span, 2 * math.pi)
            n = max(4, math.ceil(SEGMENTS * span / (2 * math.pi)))
            params = [el.start_param + span * i / n for i in range(n if full else n + 1)]
            self.points(e, [(v.x, v.y, 0.0) for v in el.vertices(params)], full)
        elif t == "SPLINE":
            bs = e.construction_tool()
            segs = self.doc.header.get("$SPLINESEGS", 8)
            knots = list(bs.knots())
            p = bs.degree
            n = bs.count
            params = []
            for k in range(p, n):
                lo, hi = knots[k], knots[k + 1]
                if hi > lo:
                    params += [lo + (hi - lo) * j / segs for j in range(segs)]
            params.append(knots[n])
            self.points(e, [(v.x, v.y, 0.0) for v in (bs.point(t) for t in params)], False)


def dump(path, recover=False):
    if recover:
        from ezdxf import recover as tolerant
        doc, _ = tolerant.readfile(path)
    else:
        doc = ezdxf.readfile(path)
    h = doc.header
    print("FILE " + path.rsplit("/", 1)[-1])
    print("HEADER %s %s,%s %s,%s %s,%s" % (
        h.get("$ACADVER"), r(h.get("$INSBASE", (0, 0))[0]), r(h.get("$INSBASE", (0, 0))[1]),
        r(h.get("$EXTMIN", (0, 0))[0]), r(h.get("$EXTMIN", (0, 0))[1]),
        r(h.get("$EXTMAX", (0, 0))[0]), r(h.get("$EXTMAX", (0, 0))[1])))
    for layer in doc.layers:
        print("LAYER %s %d %s" % (hx(layer.dxf.name), layer.dxf.color, hx(layer.dxf.linetype)))
    for lt in doc.linetypes:
        pattern = lt.pattern_tags.tags if hasattr(lt, "pattern_tags") else None
        dashes = [t.value for t in pattern if t.code == 49] if pattern else []
        print("LTYPE %s %s" % (hx(lt.dxf.name), " ".join(r(d) for d in dashes)))
    out = Out(doc)
    for e in doc.modelspace():
        out.emit(e)


def main():
    if sys.argv[1] in ("--dump", "--recover"):
        for path in sys.argv[2:]:
            dump(path, sys.argv[1] == "--recover")
        return
    for path in make(sys.argv[1]):
        dump(path)


if __name__ == "__main__":
    main()
