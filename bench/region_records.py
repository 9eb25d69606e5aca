#!/usr/bin/env python3
"""Region records as a sidecar, a catalog row or a pasted preset may hold them, for the region
memory yardstick (bench/region_memory.sh) and for trying the program. Each record is written in
the program's record form of one region (its own packet, as lumora_develop reads it):

  polygon_12000.xmp   a triangle 12,000 px across whose long edge crosses a 512-px picture
  polygon_limits.xmp  a triangle with corners at the coordinate limit (131070), its edge across
                      the picture too
  brush_100.xmp       100 strokes wandering 7000 px each over a 6000 x 4000 picture, brushes of
                      100 to 400 px
  zigzag_3000.xmp     a polygon of 3,000 corners in teeth narrower than its feather (the outline
                      that froze the window), 2 px apart round a circle of 1000 px radius

  region_records.py FOLDER

With --sidecar IMAGE NAME, the zig-zag polygon is written instead as the program's own sidecar of
the image file NAME (IMAGE.xmp beside it, one version named after it holding the polygon in a
layer of one stop more exposure), which a folder import reads.

  region_records.py --sidecar IMAGE"""

import math
import os
import random
import sys

NAMESPACES = """    xmlns:mib="http://ns.lumora-pro.org/MarletToplevel/5.0/"
    xmlns:mreg="http://ns.lumora-pro.org/MarletRegions/5.0/\""""
HEAD = """<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
%s>
"""
TAIL = """  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
"""


def points_text(points):
    return "; ".join("%d %d" % p for p in points)


# A region as its attributes and the elements inside it.
def polygon(name, points, feather):
    return ("""mreg:regionVersion="1" mreg:type="Polygon" mreg:regionid="0" mreg:regionpos="0" mreg:name="%s"
    mreg:enabled="True" mreg:blendMode="0" mreg:point_list="%s" mreg:location="0 0" mreg:feather="%d\""""
            % (name, points_text(points), feather), "")


def brush(strokes):
    items = "".join("""      <rdf:li mreg:strokeVersion="1" mreg:brushSize="%d" mreg:intensity="%d" mreg:color="#ffffff"
       mreg:mode="%s" mreg:point_list="%s"/>
""" % (size, intensity, mode, points_text(points)) for size, intensity, mode, points in strokes)
    return ("""mreg:regionVersion="1" mreg:type="Brush" mreg:regionid="0" mreg:regionpos="0" mreg:name="Brush"
    mreg:enabled="True" mreg:blendMode="0" mreg:brushSize="120" mreg:intensity="75" mreg:color="#ffffff\"""",
            """    <mreg:stroke_list>
     <rdf:Seq>
""" + items + """     </rdf:Seq>
    </mreg:stroke_list>
""")


def record(region):
    attributes, inner = region
    if not inner:
        return HEAD % NAMESPACES + "   <mib:settings %s/>\n" % attributes + TAIL
    return (HEAD % NAMESPACES + "   <mib:settings>\n    <rdf:Description %s>\n" % attributes + inner
            + "    </rdf:Description>\n   </mib:settings>\n" + TAIL)


def own_sidecar(version_name, region):
    attributes, inner = region
    item = ("<rdf:li %s/>" % attributes if not inner
            else "<rdf:li><rdf:Description %s>\n%s</rdf:Description></rdf:li>" % (attributes, inner))
    namespaces = """    xmlns:dmf="http://ns.lumora-pro.org/DigitalMasterFile/1.0/"
    xmlns:dmfversion="http://ns.lumora-pro.org/DigitalMasterFileVersion/1.0/"
    xmlns:mset="http://ns.lumora-pro.org/MarletSettings/5.0/"
    xmlns:mlay="http://ns.lumora-pro.org/MarletLayers/5.0/"
    xmlns:mopt="http://ns.lumora-pro.org/MarletOpt/5.0/"
    xmlns:mreg="http://ns.lumora-pro.org/MarletRegions/5.0/"
   dmf:versionCount="1\""""
    return HEAD % namespaces + """   <dmf:versions>
    <rdf:Seq>
     <rdf:li>
      <rdf:Description dmfversion:software="marlet" dmfversion:softwareVersion="2008.1" dmfversion:versionName="%s">
      <dmfversion:settings>
       <rdf:Description mset:settingsVersion="66" mset:respectsTransform="True" mset:curLayer="1">
       <mset:layers>
        <rdf:Seq>
         <rdf:li>
          <rdf:Description mlay:layerId="1" mlay:layerPos="1" mlay:name="Regions" mlay:enabled="True">
          <mlay:options mopt:exposureval="1"/>
          <mlay:regions>
           <rdf:Seq>
            %s
           </rdf:Seq>
          </mlay:regions>
          </rdf:Description>
         </rdf:li>
        </rdf:Seq>
       </mset:layers>
       </rdf:Description>
      </dmfversion:settings>
      </rdf:Description>
     </rdf:li>
    </rdf:Seq>
   </dmf:versions>
""" % (version_name, item) + TAIL


def wandering(rng, width, height, count, step):
    x, y = rng.uniform(0, width), rng.uniform(0, height)
    heading = rng.uniform(0, 2 * math.pi)
    points = []
    for _ in range(count):
        points.append((int(round(x)), int(round(y))))
        heading += rng.uniform(-0.08, 0.08)
        x = min(max(x + step * math.cos(heading), 0), width - 1)
        y = min(max(y + step * math.sin(heading), 0), height - 1)
    return points


def zigzag(corners, centre, outer, depth):
    return [(int(round(centre[0] + (outer if i % 2 == 0 else outer - depth) * math.cos(2 * math.pi * i / corners))),
             int(round(centre[1] + (outer if i % 2 == 0 else outer - depth) * math.sin(2 * math.pi * i / corners))))
            for i in range(corners)]


def zigzag_region(centre=(1500, 1100)):
    return polygon("Zig-zag", zigzag(3000, centre, 1000, 40), 24)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--sidecar":
        image = sys.argv[2]
        name = os.path.basename(image)
        with open(image + ".xmp", "w") as out:
            out.write(own_sidecar(name, zigzag_region()))
        print(image + ".xmp")
        return
    if len(sys.argv) != 2:
        sys.exit("usage: region_records.py FOLDER | --sidecar IMAGE")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(134)
    records = {
        "polygon_12000.xmp": polygon("Wide", [(-5700, 100), (6300, 300), (200, 6300)], 40),
        "polygon_limits.xmp": polygon("Limits", [(-131070, 200), (131070, 260), (0, 131070)], 40),
        "brush_100.xmp": brush([(rng.choice([100, 150, 200, 300, 400]), 75, "eraser" if i % 7 == 6 else "normal",
                                 wandering(rng, 6000, 4000, 500, 14.0)) for i in range(100)]),
        "zigzag_3000.xmp": zigzag_region(),
    }
    for name, region in records.items():
        with open(os.path.join(folder, name), "w") as out:
            out.write(record(region))
        print(os.path.join(folder, name))


main()
