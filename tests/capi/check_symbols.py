"""Each deliverable exports exactly the names of exports.txt, nothing more and
nothing less: the dynamic symbols that the library defines, as `nm` lists them.

Usage: check_symbols.py <exports.txt> <library.so>...
"""
import subprocess
import sys


def defined_dynamic_symbols(library):
    listing = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                             capture_output=True, text=True).stdout
    names = set()
    for line in listing.splitlines():
        fields = line.split()
        # "<address> <type> <name>"; a versioned name carries "@VERSION".
        if len(fields) == 3:
            names.add(fields[2].split("@")[0])
    return names


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: check_symbols.py <exports.txt> <library.so>...")
    with open(sys.argv[1], encoding="ascii") as f:
        expected = {line.strip() for line in f if line.strip()}
    failed = False
    for library in sys.argv[2:]:
        found = defined_dynamic_symbols(library)
        missing, extra = sorted(expected - found), sorted(found - expected)
        if missing or extra:
            failed = True
            print("%s: %d missing, %d unexpected" % (library, len(missing), len(extra)))
            for name in missing:
                print("  missing:    " + name)
            for name in extra:
                print("  unexpected: " + name)
        else:
            print("%s: exactly the %d names" % (library, len(expected)))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
