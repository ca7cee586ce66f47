# Files of src/knowledge_base, relative to src/.
list(APPEND VELORA_CORE_SOURCES
    knowledge_base/knowledge_base_dialog.cpp knowledge_base/knowledge_base_dialog.h
    knowledge_base/knowledge_base_entry.cpp knowledge_base/knowledge_base_entry.h
    knowledge_base/knowledge_base_list_model.cpp knowledge_base/knowledge_base_list_model.h
    knowledge_base/knowledge_base_screen.cpp knowledge_base/knowledge_base_screen.h
    knowledge_base/knowledge_base_service.cpp knowledge_base/knowledge_base_service.h
)
list(APPEND VELORA_CORE_QML
    knowledge_base/DeleteEntryDialog.qml
    knowledge_base/KnowledgeBaseCard.qml
    knowledge_base/KnowledgeBaseDialog.qml
    knowledge_base/KnowledgeBaseScreen.qml
)
# The generated QML type registrations include each QML_ELEMENT header by its bare name.
include_directories(${CMAKE_CURRENT_LIST_DIR})
