# Tests of tests/server.
