# Files of src/app, relative to src/.
list(APPEND VELORA_CORE_SOURCES
)
list(APPEND VELORA_CORE_QML
    app/Main.qml
)
