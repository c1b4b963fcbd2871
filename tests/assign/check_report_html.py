#!/usr/bin/env python3
"""Parses a report page with html.parser and checks it: every tag closed in order, no script, no
reference outside the page, one row per residue (ids r1..rN), the strips drawn.
Usage: check_report_html.py PAGE RESIDUES"""
import sys
from html.parser import HTMLParser

VOID = {"meta", "br", "img", "hr", "input", "link"}


class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.stack, self.ids, self.faults, self.count = [], set(), [], {}

    def handle_starttag(self, tag, attrs):
        self.count[tag] = self.count.get(tag, 0) + 1
        if tag in ("script", "link", "iframe", "img", "object"):
            self.faults.append("a <%s> element" % tag)
        for name, value in attrs:
            if name == "id":
                self.ids.add(value)
            if name in ("href", "src") and not (value or "").startswith("#"):
                self.faults.append("%s=%s leaves the page" % (name, value))
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.count[tag] = self.count.get(tag, 0) + 1

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.faults.append("</%s> closes <%s>" % (tag, self.stack[-1] if self.stack else ""))
        else:
            self.stack.pop()


def main():
    page = Page()
    page.feed(open(sys.argv[1], encoding="utf-8").read())
    page.close()
    residues = int(sys.argv[2])
    if page.stack:
        page.faults.append("unclosed: %s" % page.stack)
    missing = [i for i in range(1, residues + 1) if "r%d" % i not in page.ids]
    if missing:
        page.faults.append("no row for residues %s" % missing[:5])
    if page.count.get("svg", 0) < 2 or page.count.get("circle", 0) == 0:
        page.faults.append("no strips drawn")
    if page.faults:
        print("report page: " + "; ".join(page.faults[:5]))
        return 1
    return 0


sys.exit(main())
