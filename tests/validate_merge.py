#!/usr/bin/env python3
"""The merge's report of every test case is valid against docs/merge.schema.json.

  validate_merge.py MERGE_REPORTS SCHEMA

MERGE_REPORTS prints one JSON line for each case of tests/merge_cases.h.
"""

import json
import subprocess
import sys

import jsonschema


def main():
    program, schema_path = sys.argv[1:3]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    run = subprocess.run([program], capture_output=True, check=True)
    lines = run.stdout.decode("utf-8").splitlines()
    failures = 0 if lines else 1
    for number, line in enumerate(lines, 1):
        for error in validator.iter_errors(json.loads(line)):
            print(f"line {number}: {error.message} at "
                  f"{list(error.absolute_path)}", file=sys.stderr)
            failures += 1
    print(f"{len(lines)} lines checked, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
