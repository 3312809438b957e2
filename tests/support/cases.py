"""The test cases of a test script, for ctest: every test method of every test class, read
from the script's source (nothing is imported, so listing needs none of the libraries the
tests load).

  python3 -m support.cases SCRIPT [--classes]

prints one line a case, Class.test_method (with --classes, one a class that has tests),
then "|" and the build target the case needs, if any (only_with). A class whose tests another
class inherits is an error: each case would run twice.
"""

import ast
import sys


def only_with(target):
    """Marks a test method or class as one that needs the build target (e.g. formatanc_x11):
    ctest leaves it out of a build without it."""

    def mark(item):
        item.only_with = target
        return item

    return mark


def needed(node):
    for decorator in node.decorator_list:
        if (isinstance(decorator, ast.Call) and getattr(decorator.func, "id", None) == "only_with"
                and decorator.args and isinstance(decorator.args[0], ast.Constant)):
            return decorator.args[0].value
    return ""


def cases(source):
    """(class, method or None, target needed) of each test, in the order of the source."""
    tree = ast.parse(source)
    classes = [node for node in tree.body if isinstance(node, ast.ClassDef)]
    tests = {c.name: [n for n in c.body if isinstance(n, ast.FunctionDef) and n.name.startswith("test")]
             for c in classes}
    for c in classes:
        for base in c.bases:
            if tests.get(getattr(base, "id", None)):
                raise SystemExit(f"{c.name} inherits the tests of {base.id}: each would run twice")
    found = []
    for c in classes:
        for method in tests[c.name]:
            found.append((c.name, method.name, needed(method) or needed(c)))
    return found


def main(argv):
    if len(argv) not in (2, 3) or argv[2:] not in ([], ["--classes"]):
        raise SystemExit(__doc__)
    with open(argv[1]) as f:
        found = cases(f.read())
    if argv[2:]:
        lines = list(dict.fromkeys(f"{c}|{target}" for c, _, target in found))
    else:
        lines = [f"{c}.{m}|{target}" for c, m, target in found]
    print("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv)
