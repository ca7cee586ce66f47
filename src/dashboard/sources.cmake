# Files of src/dashboard, relative to src/.
list(APPEND VELORA_CORE_SOURCES
    dashboard/daily_figures.h
    dashboard/dashboard_calculator.cpp dashboard/dashboard_calculator.h
    dashboard/dashboard_export.cpp dashboard/dashboard_export.h
    dashboard/dashboard_screen.cpp dashboard/dashboard_screen.h
    dashboard/dashboard_service.cpp dashboard/dashboard_service.h
    dashboard/dashboard_stats.h
    dashboard/monotone_curve.cpp dashboard/monotone_curve.h
    dashboard/order_page_decoder.cpp dashboard/order_page_decoder.h
    dashboard/order_trend.h
    dashboard/point_table_model.cpp dashboard/point_table_model.h
)
list(APPEND VELORA_CORE_QML
    dashboard/DashboardChartCard.qml
    dashboard/DashboardScreen.qml
    dashboard/OrderStatusChart.qml
    dashboard/SalesTrendChart.qml
    dashboard/StatCard.qml
)
