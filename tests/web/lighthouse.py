#!/usr/bin/python3
"""Audits the built site with Lighthouse, desktop and mobile, in Debian's Chromium, and fails
when any of performance, accessibility, best practices and SEO scores below 95.

Usage: lighthouse.py SITE_FOLDER [REPORTS_FOLDER]

Lighthouse comes from npm at the version that tests/web/lighthouse/package-lock.json pins,
installed with `npm ci` into REPORTS_FOLDER/node_modules (by default the folder beside the
site, build/web/lighthouse), which also gets each run's JSON report. The site is served from
127.0.0.1 by the tests' own server; the browser is told to fetch nothing of its own, as this
machine reaches no network but the package registries.
"""

import filecmp
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

PINNED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lighthouse")
CHROMIUM = "/usr/bin/chromium"
CATEGORIES = ("performance", "accessibility", "best-practices", "seo")
LOWEST = 0.95
PRESETS = {"desktop": ["--preset=desktop"], "mobile": []}  # Lighthouse's default is a phone


def install(folder):
    """Lighthouse as the lock file pins it, installed again only when the lock changed."""
    os.makedirs(folder, exist_ok=True)
    lock = os.path.join(folder, "package-lock.json")
    installed = os.path.join(folder, "node_modules", ".package-lock.json")
    if os.path.exists(installed) and filecmp.cmp(os.path.join(PINNED, "package-lock.json"), lock,
                                                 shallow=False):
        return
    for name in ("package.json", "package-lock.json"):
        shutil.copyfile(os.path.join(PINNED, name), os.path.join(folder, name))
    subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=folder, check=True)


def chrome_flags():
    flags = ["--headless=new", "--disable-gpu", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--no-first-run"]
    # Chromium's sandbox cannot start as root.
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    return " ".join(flags)


def audit(folder, url, preset):
    """The four categories' scores of one run, from 0 to 1 (None where Lighthouse gave none),
    with the audits that lost points in each."""
    report = os.path.join(folder, "%s.report.json" % preset)
    command = ["node", os.path.join(folder, "node_modules", "lighthouse", "cli", "index.js"), url,
               "--quiet", "--output=json", "--output-path=" + report,
               "--only-categories=" + ",".join(CATEGORIES),
               "--chrome-flags=" + chrome_flags()] + PRESETS[preset]
    subprocess.run(command, check=True, env=dict(os.environ, CHROME_PATH=CHROMIUM))
    with open(report) as f:
        found = json.load(f)
    scores = {}
    for name in CATEGORIES:
        category = found["categories"][name]
        lost = []
        for ref in category["auditRefs"]:
            result = found["audits"][ref["id"]]
            if ref["weight"] and result["score"] is not None and result["score"] < 1:
                lost.append("%s %.2f" % (ref["id"], result["score"]))
            elif ref["weight"] and result["scoreDisplayMode"] == "error":
                lost.append("%s: %s" % (ref["id"], result.get("errorMessage")))
        scores[name] = (category["score"], lost)
    return scores


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    site = os.path.abspath(sys.argv[1])
    folder = os.path.abspath(sys.argv[2] if len(sys.argv) == 3 else
                             os.path.join(site, "..", "lighthouse"))
    for tool, package in (("node", "nodejs"), ("npm", "npm")):
        if not shutil.which(tool):
            sys.exit("lighthouse.py: no %s (scripts/setup-deps web installs %s)" % (tool, package))
    if not os.access(CHROMIUM, os.X_OK):
        sys.exit("lighthouse.py: no %s (scripts/setup-deps web installs chromium)" % CHROMIUM)
    install(folder)
    server = browser.Server(site)
    low = []
    try:
        for preset in PRESETS:
            scores = audit(folder, server.url, preset)
            for name, (score, lost) in scores.items():
                shown = "none" if score is None else "%3d" % round(score * 100)
                print("%-8s %-15s %s%s" % (preset, name, shown,
                                           "  (" + "; ".join(lost) + ")" if lost else ""))
                if score is None or score < LOWEST:
                    low.append("%s %s" % (preset, name))
    finally:
        server.close()
    if low:
        sys.exit("lighthouse.py: below %d: %s" % (LOWEST * 100, ", ".join(low)))


if __name__ == "__main__":
    main()
