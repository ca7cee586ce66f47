# Tests of tests/unit.
velora_add_test(theme_values_test SOURCES unit/theme_values_test.cpp LIBS velora_core)
velora_add_test(formats_test SOURCES unit/formats_test.cpp LIBS velora_core)
velora_add_test(exports_test SOURCES unit/exports_test.cpp support/csv_reader.h LIBS velora_core)
velora_add_test(postgrest_query_test SOURCES unit/postgrest_query_test.cpp LIBS velora_core)
velora_add_test(records_test SOURCES unit/records_test.cpp LIBS velora_core)
# The orders section: the assignment body, the detail dialog's offers, the list model's updates.
velora_add_test(orders_assign_request_test SOURCES unit/orders_assign_request_test.cpp LIBS velora_core)
velora_add_test(orders_detail_dialog_test SOURCES unit/orders_detail_dialog_test.cpp LIBS velora_core)
velora_add_test(orders_list_model_test SOURCES unit/orders_list_model_test.cpp LIBS velora_core)
# The orders search: the conditions a text makes, and its pattern over names.
velora_add_test(order_search_test SOURCES unit/order_search_test.cpp LIBS velora_core)
# The delivery tracking section: counters and cards per chip over a fixed set of deliveries.
velora_add_test(deliveries_tracking_test SOURCES unit/deliveries_tracking_test.cpp LIBS velora_core)
# The sales dashboard: its arithmetic over fixed rows, and what its section draws from figures.
velora_add_test(dashboard_calculator_test SOURCES unit/dashboard_calculator_test.cpp LIBS velora_core)
velora_add_test(dashboard_screen_test SOURCES unit/dashboard_screen_test.cpp LIBS velora_core)
velora_add_test(monotone_curve_test SOURCES unit/monotone_curve_test.cpp LIBS velora_core)
velora_add_test(login_validator_test SOURCES unit/login_validator_test.cpp LIBS velora_core)
# The navigation's labels in narrow items: broken between words, cut short, never split.
velora_add_test(word_lines_test SOURCES unit/word_lines_test.cpp LIBS velora_core)
velora_add_test(user_name_test SOURCES unit/user_name_test.cpp LIBS velora_core)

# The bot control section's state fed replies directly: the busy indicator, the shown values,
# what each change reply does.
velora_add_test(bot_control_state_test SOURCES unit/bot_control_state_test.cpp LIBS velora_core)
# The users section: the account forms' checks, and its words for each refusal.
velora_add_test(users_form_validator_test SOURCES unit/users_form_validator_test.cpp LIBS velora_core)
velora_add_test(users_messages_test SOURCES unit/users_messages_test.cpp LIBS velora_core)
# The knowledge base: entries read and written, the search, the card texts, the entry dialog's
# checks and the entry it builds.
velora_add_test(knowledge_base_entry_test SOURCES unit/knowledge_base_entry_test.cpp LIBS velora_core)
velora_add_test(knowledge_base_dialog_test SOURCES unit/knowledge_base_dialog_test.cpp LIBS velora_core)
# The messenger sections: status reports and their chips; the notification form, body and messages.
velora_add_test(messengers_status_test SOURCES unit/messengers_status_test.cpp LIBS velora_core)
velora_add_test(notifications_form_test SOURCES unit/notifications_form_test.cpp LIBS velora_core)
