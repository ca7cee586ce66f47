# Files of src/orders, relative to src/.
list(APPEND VELORA_CORE_SOURCES
    orders/assign_order_request.cpp orders/assign_order_request.h
    orders/order_detail_dialog.cpp orders/order_detail_dialog.h
    orders/order_history.cpp orders/order_history.h
    orders/order_notifier.h
    orders/orders_dashboard_screen.cpp orders/orders_dashboard_screen.h
    orders/orders_export.cpp orders/orders_export.h
    orders/order_search.cpp orders/order_search.h
    orders/orders_list_model.cpp orders/orders_list_model.h
    orders/pending_orders.cpp orders/pending_orders.h
)
list(APPEND VELORA_CORE_QML
    orders/OrderCard.qml
    orders/OrderDetailDialog.qml
    orders/OrdersDashboardScreen.qml
)
# The generated QML type registrations include each QML_ELEMENT header by its bare name.
include_directories(${CMAKE_CURRENT_LIST_DIR})
