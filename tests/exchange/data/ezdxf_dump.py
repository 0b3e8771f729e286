# Loads DXF files with ezdxf and prints what the tests check, one record per line:
#   VERSION <$ACADVER as read>
#   LAYER <name> <color>
#   <TYPE> layer=<name> color=<n> <key>=<values> ...
# Reals are printed with six decimals; points as x,y. Entities inside a block follow
# its INSERT line with the prefix "  ".
import math
import sys

import ezdxf


def p(v):
    return "%.6f,%.6f" % (v[0], v[1])


def f(v):
    return "%.6f" % v


def describe(e):
    t = e.dxftype()
    out = ["%s layer=%s color=%s" % (t, e.dxf.layer, e.dxf.get("color", 256))]
    if t == "LINE":
        out += ["start=" + p(e.dxf.start), "end=" + p(e.dxf.end)]
    elif t == "CIRCLE":
        out += ["center=" + p(e.dxf.center), "radius=" + f(e.dxf.radius)]
    elif t == "ARC":
        arc = e.construction_tool()
        mid = arc.start_angle + arc.angle_span / 2.0
        out += ["center=" + p(e.dxf.center), "radius=" + f(e.dxf.radius),
                "angles=%s,%s" % (f(e.dxf.start_angle), f(e.dxf.end_angle)),
                "startpoint=" + p(arc.start_point), "endpoint=" + p(arc.end_point),
                "mid=" + p(list(arc.vertices([mid]))[0])]
    elif t == "ELLIPSE":
        el = e.construction_tool()
        span = el.param_span
        mid = el.start_param + span / 2.0
        out += ["center=" + p(e.dxf.center), "axis=" + p(e.dxf.major_axis), "ratio=" + f(e.dxf.ratio),
                "params=%s,%s" % (f(e.dxf.start_param), f(e.dxf.end_param)),
                "startpoint=" + p(el.start_point), "endpoint=" + p(el.end_point),
                "mid=" + p(list(el.vertices([mid]))[0])]
    elif t == "TEXT":
        out += ["insert=" + p(e.dxf.insert), "height=" + f(e.dxf.height), "rotation=" + f(e.dxf.rotation),
                "width=" + f(e.dxf.get("width", 1.0)), "text=" + e.dxf.text]
    elif t == "POLYLINE":
        pts = [v.dxf.location for v in e.vertices]
        out += ["closed=%d" % (1 if e.is_closed else 0), "elevation=" + f(pts[0][2] if pts else 0.0),
                "vertices=" + ";".join(p(v) for v in pts)]
    elif t == "HATCH":
        paths = e.paths.paths
        out += ["pattern=" + e.dxf.pattern_name, "solid=%d" % e.dxf.solid_fill, "paths=%d" % len(paths)]
        for path in paths:
            out.append("edges=" + ";".join(p(edge.start) for edge in path.edges))
    elif t == "INSERT":
        out += ["name=" + e.dxf.name, "insert=" + p(e.dxf.insert)]
    return " ".join(out)


def dump(path):
    doc = ezdxf.readfile(path)
    print("VERSION " + doc.header.get("$ACADVER", "?"))
    for layer in doc.layers:
        print("LAYER %s %d" % (layer.dxf.name, layer.dxf.color))
    for e in doc.modelspace():
        print(describe(e))
        if e.dxftype() == "INSERT":
            for sub in doc.blocks[e.dxf.name]:
                print("  " + describe(sub))


def main():
    # Several files in one run: each dump starts with "FILE <path>".
    for path in sys.argv[1:]:
        print("FILE " + path)
        dump(path)


if __name__ == "__main__":
    main()
