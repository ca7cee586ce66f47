# Files of src/messengers, relative to src/.
list(APPEND VELORA_CORE_SOURCES
    messengers/messenger_availability.cpp messengers/messenger_availability.h
    messengers/messenger_status_list_model.cpp messengers/messenger_status_list_model.h
    messengers/messenger_status_record.cpp messengers/messenger_status_record.h
    messengers/messenger_status_screen.cpp messengers/messenger_status_screen.h
    messengers/notification_form.cpp messengers/notification_form.h
    messengers/notification_messages.cpp messengers/notification_messages.h
    messengers/notification_type.cpp messengers/notification_type.h
    messengers/send_notifications_screen.cpp messengers/send_notifications_screen.h
)
list(APPEND VELORA_CORE_QML
    messengers/MessengerStatusCard.qml
    messengers/MessengerStatusFigure.qml
    messengers/MessengerStatusScreen.qml
    messengers/NotificationMessageField.qml
    messengers/SendNotificationsScreen.qml
)
