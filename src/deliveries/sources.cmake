# Files of src/deliveries, relative to src/.
list(APPEND VELORA_CORE_SOURCES
)
list(APPEND VELORA_CORE_QML
)
