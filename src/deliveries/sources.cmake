# Files of src/deliveries, relative to src/.
list(APPEND VELORA_CORE_SOURCES
    deliveries/deliveries_list_model.cpp deliveries/deliveries_list_model.h
    deliveries/delivery_tracking_screen.cpp deliveries/delivery_tracking_screen.h
)
list(APPEND VELORA_CORE_QML
    deliveries/DeliveryCard.qml
    deliveries/DeliveryStatCard.qml
    deliveries/DeliveryTrackingScreen.qml
)
# The generated QML type registrations include each QML_ELEMENT header by its bare name.
include_directories(${CMAKE_CURRENT_LIST_DIR})
