#!/usr/bin/env python3
"""Every test of a build folder runs in the environment that the folder's
build sets (tests/CMakeLists.txt, TONMIRA_TEST_ENV), whether it is a script
given it as ENVIRONMENT or a program behind the `env` launcher; so a test
registered past that mechanism, which by hand would run without its
sanitizer's options or its suppressions, fails this one.

  environment_check.py BUILD_DIR VAR=VALUE...
"""
import json
import subprocess
import sys

# The fuzzer is built by clang with sanitizers of its own, and reads none of it.
EXEMPT_LABELS = {"fuzz"}


def environment_of(test):
    """The variables a test starts with: its ENVIRONMENT, then its launcher's."""
    env = []
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT":
            env += prop["value"]
    command = test.get("command", [])
    if command and command[0].endswith("/env"):
        env += [arg for arg in command[1:] if "=" in arg and not arg.startswith("/")]
    return env


def main(build_dir, expected):
    shown = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                           check=True, capture_output=True, text=True).stdout
    tests = json.loads(shown)["tests"]
    faults = []
    for test in tests:
        labels = next((p["value"] for p in test.get("properties", []) if p["name"] == "LABELS"), [])
        if EXEMPT_LABELS & set(labels):
            continue
        env = environment_of(test)
        missing = [var for var in expected if var not in env]
        if missing:
            faults.append(f"{test['name']}: without {' '.join(missing)}")
    for fault in faults:
        print(fault)
    print(f"{len(tests)} tests, {len(faults)} without the build's environment")
    return 1 if faults or not tests else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
