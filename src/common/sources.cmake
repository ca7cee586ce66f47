# Files of src/common, relative to src/.
list(APPEND VELORA_CORE_SOURCES
    common/formats.cpp
    common/formats.h
    common/iso_date_time.cpp
    common/iso_date_time.h
    common/material_icons.h
    common/palette.h
)
list(APPEND VELORA_CORE_QML
    common/LoadingIndicator.qml
    common/OutlinedTextField.qml
)
# The generated QML type registrations include each QML_ELEMENT header by its bare name.
include_directories(${CMAKE_CURRENT_LIST_DIR})
