#!/usr/bin/env python3
"""Prints the barcode corpus on two (or more) server programs and compares what
they send to the printer, byte for byte, and the barcode boxes they archive.

Every page of the corpus (shipping labels with Code 128, QR, PDF417, Data
Matrix and Aztec symbols, upright and turned, vector and raster; the A4
delivery note; the two labels and the 10-page document compare.py prints) goes
to a ZPL printer with each dithering method, with the barcode threshold found
per page and fixed; then with labels cut out of the page, and with two copies.
The first program is the reference: every difference from it is printed with
what explains it, and the run exits with 1 when one is not explained. A
different box list is explained box by box: a box the reference did not
archive is a symbol found, a box within a dot of the reference's (of the ZPL
printer's 812 x 1218 dots) has moved by that dot; a box the reference
archived and the other did not, or one that moved further, is not explained.
Different printed bytes are explained by a different box list of the same
document (a symbol now found gets its threshold, and the page's automatic
barcode threshold follows its boxes); bytes that differ under the same boxes
are not.

    bench/cups_road/corpus_compare.py --build build-bench --server OLD --server NEW
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import compare

METHODS = ["FloydSteinberg", "Atkinson", "JarvisJudiceNinke", "Bayer", "Threshold"]


class BoxLog:
    """The barcode boxes a server logs as it archives its jobs."""

    def __init__(self):
        self.boxes = []
        self.lock = threading.Lock()

    def __call__(self, line):
        m = re.search(r"Page (\d+) - Barcode box: \((.*)\)", line)
        if m:
            with self.lock:
                self.boxes.append((int(m.group(1)), [float(v) for v in m.group(2).split(",")]))

    def take(self):
        with self.lock:
            out, self.boxes = self.boxes, []
        return out


PAGE_DOTS = (812, 1218)
LABEL_DOTS = (812, 609)  # the 4 x 3 in labels cut from a page


def box_changes(got, ref, grid=PAGE_DOTS):
    """What tells the box list `got` from `ref` (fractions of a page or label
    of `grid` dots), in any order: (explained, unexplained) lists of
    sentences."""
    explained, unexplained = [], []
    left = list(ref)
    for page, box in got:
        def dots(other):
            x, y, w, h = box
            ox, oy, ow, oh = other
            return max(abs(x - ox) * grid[0], abs(x + w - ox - ow) * grid[0],
                       abs(y - oy) * grid[1], abs(y + h - oy - oh) * grid[1])
        near = sorted((dots(b), i) for i, (p, b) in enumerate(left) if p == page)
        if near and near[0][0] < 1e-6:
            left.pop(near[0][1])
        elif near and near[0][0] <= 1.0 + 1e-6:
            explained.append(f"page {page}: box {box} within a dot ({near[0][0]:.2f}) of {left[near[0][1]][1]}")
            left.pop(near[0][1])
        elif near and near[0][0] <= 50:
            unexplained.append(f"page {page}: box {box} moved {near[0][0]:.1f} dots from {left[near[0][1]][1]}")
            left.pop(near[0][1])
        else:
            explained.append(f"page {page}: symbol found at {box}")
    for page, box in left:
        unexplained.append(f"page {page}: box {box} no longer archived")
    return explained, unexplained


def print_all(program, printer, documents, copies, root):
    """Each document's printed bytes and archived boxes on one server."""
    sink = compare.Sink(keep=True)
    log = BoxLog()
    server = compare.OurServer(program, sink, 203, root, printer, log)
    out = {}
    try:
        client = server.client()
        for name, data in documents:
            before = sink.jobs
            client.print_job(data, copies)
            sink.wait_for(before + 1)
            # The archive is written before the job's answer; its log lines follow.
            time.sleep(0.15)
            out[name] = (sink.kept[before], log.take())
    finally:
        server.stop()
    return out


def extraction_printer():
    """Two 4 × 3 in labels cut from each page, the second turned."""
    region = {"labelWidth": 10160, "labelHeight": 7620, "offsetX": 0, "offsetY": 0, "scale": 100}
    return {"extractionGroups": [{
        "name": "Halves", "pageWidth": 10160, "pageHeight": 15240, "installMode": "printer",
        "regions": [dict(region, name="Top"), dict(region, name="Bottom", offsetY=7620, rotation=90)]}]}


def cases():
    for method in METHODS:
        for automatic in (True, False):
            yield (f"{method}, {'Otsu' if automatic else 'fixed'} barcode threshold",
                   {"ditherType": method, "barcodeAutoThreshold": automatic, "barcodeThreshold": 140}, 1, PAGE_DOTS)
    yield "FloydSteinberg, labels cut from the page", extraction_printer(), 1, LABEL_DOTS
    yield "Atkinson, two copies", {"ditherType": "Atkinson"}, 2, PAGE_DOTS


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "../../build-bench"))
    parser.add_argument("--server", action="append", required=True, help="server program (repeatable; the first is the reference)")
    parser.add_argument("--quick", action="store_true", help="the first dithering method only")
    args = parser.parse_args()
    if len(args.server) < 2:
        parser.error("give two servers or more")

    root = tempfile.mkdtemp(prefix="brevanto-corpus-")
    try:
        subprocess.run([os.path.join(args.build, "bench/cups_road/cups_road_fixtures"), root], check=True)
        corpus = sorted(os.listdir(os.path.join(root, "corpus")))
        documents = [(n, open(os.path.join(root, "corpus", n), "rb").read()) for n in corpus]
        documents += [(n, open(os.path.join(root, n), "rb").read()) for n in ("label-4x6.pdf", "label-4x6-barcodes.pdf")]
        a4 = ("a4-10.pdf", open(os.path.join(root, "a4-10.pdf"), "rb").read())
        differences = 0
        unexplained = 0
        compared = 0
        all_cases = list(cases())
        if args.quick:
            all_cases = all_cases[:1]
        for index, (case, printer, copies, grid) in enumerate(all_cases):
            docs = documents + ([a4] if index == 0 else [])
            results = [print_all(s, printer, docs, copies, root) for s in args.server]
            reference = results[0]
            for name, _ in docs:
                ref_bytes, ref_boxes = reference[name]
                for program, result in zip(args.server[1:], results[1:]):
                    got_bytes, got_boxes = result[name]
                    compared += 1
                    found, lost = box_changes(got_boxes, ref_boxes, grid) if got_boxes != ref_boxes else ([], [])
                    for line in found:
                        differences += 1
                        print(f"DIFFERENT BOX    {case}: {name}: {line}", flush=True)
                    for line in lost:
                        differences += 1
                        unexplained += 1
                        print(f"UNEXPLAINED BOX  {case}: {name}: {line}", flush=True)
                    if got_bytes != ref_bytes:
                        differences += 1
                        why = "its boxes differ" if found else None
                        if why is None:
                            unexplained += 1
                        print(f"{'DIFFERENT' if why else 'UNEXPLAINED'} BYTES  {case}: {name}: {program} sent "
                              f"{len(got_bytes)} bytes, the reference {len(ref_bytes)}"
                              + (f" ({why})" if why else " under the same boxes"), flush=True)
            boxes = sum(len(reference[n][1]) for n, _ in docs)
            print(f"{case}: {len(docs)} documents, {boxes} archived boxes compared", flush=True)
        print(f"{compared} documents compared, {differences} differences, {unexplained} not explained")
        return 1 if unexplained else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
