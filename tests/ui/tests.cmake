# Tests of tests/ui.
