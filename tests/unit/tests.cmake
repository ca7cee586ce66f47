# Tests of tests/unit.
velora_add_test(theme_values_test SOURCES unit/theme_values_test.cpp LIBS velora_core)
