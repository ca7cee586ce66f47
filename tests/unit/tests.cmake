# Tests of tests/unit.
