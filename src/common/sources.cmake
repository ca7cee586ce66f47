# Files of src/common, relative to src/.
list(APPEND VELORA_CORE_SOURCES
    common/admin_functions.cpp
    common/admin_functions.h
    common/csv_table.cpp
    common/csv_table.h
    common/delivery_record.cpp
    common/delivery_record.h
    common/delivery_status.cpp
    common/delivery_status.h
    common/export_file.cpp
    common/export_file.h
    common/first_frame_start.cpp
    common/first_frame_start.h
    common/formats.cpp
    common/formats.h
    common/log_categories.cpp common/log_categories.h
    common/iso_date_time.cpp
    common/iso_date_time.h
    common/keyed_list_model.cpp
    common/keyed_list_model.h
    common/latest_request.h
    common/live_table.cpp
    common/live_table.h
    common/material_icons.h
    common/messenger_entry.h
    common/order_item.cpp
    common/order_item.h
    common/order_record.cpp
    common/order_record.h
    common/order_status.cpp
    common/order_status.h
    common/palette.h
    common/record_fields.h
    common/section_context.cpp
    common/section_context.h
    common/section_state.cpp
    common/section_state.h
    common/snack_queue.cpp
    common/snack_queue.h
    common/user_account.cpp
    common/user_account.h
    common/user_role.cpp
    common/user_role.h
)
list(APPEND VELORA_CORE_QML
    common/DialogSurface.qml
    common/DropDown.qml
    common/ElevationShadow.qml
    common/FieldMessage.qml
    common/FilledButton.qml
    common/FilterChip.qml
    common/FloatingButton.qml
    common/LoadingIndicator.qml
    common/MenuSurface.qml
    common/OutlinedTextArea.qml
    common/OutlinedTextField.qml
    common/PullToRefresh.qml
    common/ReadableText.qml
    common/Scrolling.qml
    common/SectionListBody.qml
    common/StateLayer.qml
    common/TextButton.qml
    common/ToggleSwitch.qml
)
# The generated QML type registrations include each QML_ELEMENT header by its bare name.
include_directories(${CMAKE_CURRENT_LIST_DIR})
set_source_files_properties(common/Scrolling.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
