# Tests of tests/integration.
