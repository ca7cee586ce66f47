/*
 * Turns one table of icon names and codepoints into two matching sets of accessors: compile-time
 * char16_t constants in namespace icon, and read-only string properties of a QML singleton. The
 * table is an X-macro, expanded once to write the constants and once to write the properties with
 * their getters, so a new entry reaches both sides without further edits. Each getter takes its
 * constant from the namespace and passes it through glyph(), which makes the one-character text to
 * draw. The namespace therefore has to come before the class. No state is kept: the same name
 * gives the same text on every read.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Glyphs of the "Material Icons" font (fonts-material-design-icons-iconfont), drawn by codepoint.
// Each entry: the name used in C++ and QML, the font's own ligature name, and the codepoint.
// "delete" is a C++ keyword, hence deleteIcon.
#define VELORA_MATERIAL_ICONS(X)                                                                             \
    X(accessTime, "access_time", 0xe192)                                                                     \
    X(add, "add", 0xe145)                                                                                    \
    X(addCircle, "add_circle", 0xe147)                                                                       \
    X(addCircleOutline, "add_circle_outline", 0xe148)                                                        \
    X(arrowBack, "arrow_back", 0xe5c4)                                                                       \
    X(arrowDropDown, "arrow_drop_down", 0xe5c5)                                                              \
    X(assignment, "assignment", 0xe85d)                                                                      \
    X(attachMoney, "attach_money", 0xe227)                                                                   \
    X(block, "block", 0xe14b)                                                                                \
    X(cancel, "cancel", 0xe5c9)                                                                              \
    X(chatBubble, "chat_bubble", 0xe0ca)                                                                     \
    X(chatBubbleOutline, "chat_bubble_outline", 0xe0cb)                                                      \
    X(check, "check", 0xe5ca)                                                                                \
    X(checkCircle, "check_circle", 0xe86c)                                                                   \
    X(checkCircleOutline, "check_circle_outline", 0xe92d)                                                    \
    X(checklist, "checklist", 0xe6b1)                                                                        \
    X(close, "close", 0xe5cd)                                                                                \
    X(cloud, "cloud", 0xe2bd)                                                                                \
    X(cloudDone, "cloud_done", 0xe2bf)                                                                       \
    X(cloudQueue, "cloud_queue", 0xe2c2)                                                                     \
    X(comment, "comment", 0xe0b9)                                                                            \
    X(dashboard, "dashboard", 0xe871)                                                                        \
    X(deleteIcon, "delete", 0xe872)                                                                          \
    X(deleteOutline, "delete_outline", 0xe92e)                                                               \
    X(deliveryDining, "delivery_dining", 0xea72)                                                             \
    X(edit, "edit", 0xe3c9)                                                                                  \
    X(email, "email", 0xe0be)                                                                                \
    X(error, "error", 0xe000)                                                                                \
    X(errorOutline, "error_outline", 0xe001)                                                                 \
    X(fileDownload, "file_download", 0xe2c4)                                                                 \
    X(forum, "forum", 0xe0bf)                                                                                \
    X(help, "help", 0xe887)                                                                                  \
    X(helpOutline, "help_outline", 0xe8fd)                                                                   \
    X(inbox, "inbox", 0xe156)                                                                                \
    X(info, "info", 0xe88e)                                                                                  \
    X(infoOutline, "info_outline", 0xe88f)                                                                   \
    X(listAlt, "list_alt", 0xe0ee)                                                                           \
    X(localMall, "local_mall", 0xe54c)                                                                       \
    X(localShipping, "local_shipping", 0xe558)                                                               \
    X(lock, "lock", 0xe897)                                                                                  \
    X(lockOutline, "lock_outline", 0xe899)                                                                   \
    X(logout, "logout", 0xe9ba)                                                                              \
    X(message, "message", 0xe0c9)                                                                            \
    X(moreVert, "more_vert", 0xe5d4)                                                                         \
    X(notifications, "notifications", 0xe7f4)                                                                \
    X(notificationsActive, "notifications_active", 0xe7f7)                                                   \
    X(notificationsNone, "notifications_none", 0xe7f5)                                                       \
    X(offlineBolt, "offline_bolt", 0xe932)                                                                   \
    X(pauseCircle, "pause_circle", 0xe1a2)                                                                   \
    X(pauseCircleFilled, "pause_circle_filled", 0xe035)                                                      \
    X(pauseCircleOutline, "pause_circle_outline", 0xe036)                                                    \
    X(people, "people", 0xe7fb)                                                                              \
    X(person, "person", 0xe7fd)                                                                              \
    X(personAdd, "person_add", 0xe7fe)                                                                       \
    X(personOutline, "person_outline", 0xe7ff)                                                               \
    X(phone, "phone", 0xe0cd)                                                                                \
    X(pictureAsPdf, "picture_as_pdf", 0xe415)                                                                \
    X(powerSettingsNew, "power_settings_new", 0xe8ac)                                                        \
    X(questionAnswer, "question_answer", 0xe8af)                                                             \
    X(refresh, "refresh", 0xe5d5)                                                                            \
    X(schedule, "schedule", 0xe8b5)                                                                          \
    X(search, "search", 0xe8b6)                                                                              \
    X(send, "send", 0xe163)                                                                                  \
    X(shoppingBag, "shopping_bag", 0xf1cc)                                                                   \
    X(smartToy, "smart_toy", 0xf06c)                                                                         \
    X(spaceDashboard, "space_dashboard", 0xe66b)                                                             \
    X(star, "star", 0xe838)                                                                                  \
    X(store, "store", 0xe8d1)                                                                                \
    X(storefront, "storefront", 0xea12)                                                                      \
    X(trendingUp, "trending_up", 0xe8e5)                                                                     \
    X(twoWheeler, "two_wheeler", 0xe9f9)                                                                     \
    X(verifiedUser, "verified_user", 0xe8e8)                                                                 \
    X(visibility, "visibility", 0xe8f4)                                                                      \
    X(visibilityOff, "visibility_off", 0xe8f5)                                                               \
    X(warning, "warning", 0xe002)

namespace icon {
// Writes one constant for one table entry and ignores the ligature name. The constant is a single
// UTF-16 unit, which is enough because the table runs from 0xe000 (error) to 0xf1cc (shoppingBag),
// all inside Unicode's private use area. A codepoint above 0xffff would not fit: the conversion
// keeps only the low 16 bits, so 0x1f600 would turn into 0xf600, a different character. `inline`
// lets every source file that includes this header share one definition of each constant.
#define VELORA_ICON_CODEPOINT(name, ligature, codepoint) inline constexpr char16_t name = codepoint;
// The entry for localShipping becomes `inline constexpr char16_t localShipping = 0xe558;`, used
// from C++ as icon::localShipping. Names must be unique and valid C++ identifiers, since a
// repeated one would define the same constant twice and stop the build. The helper macro is
// undefined right after this use so that it does not spill into files that include the header. The
// table macro itself stays defined, because the class below expands it again.
VELORA_MATERIAL_ICONS(VELORA_ICON_CODEPOINT)
#undef VELORA_ICON_CODEPOINT

// The text that draws one glyph in the "Material Icons" font.
inline QString glyph(char16_t codepoint)
{
    // Builds a string of exactly one character; the QChar step selects the constructor for a
    // single character rather than one that reads text. The codepoint is not checked against the
    // table, so any value gives a one-character string, and 0 gives a string holding a null
    // character, not an empty one. In a font other than the icon font a private use codepoint has
    // no standard meaning, so the caller also has to set the font family on whatever draws the
    // text.
    return QString(QChar(codepoint));
}
} // namespace icon

// Writes one QML property and the static getter it reads, again leaving the ligature and the
// number unused: the value comes from the constant of the same name. That constant is written as
// icon::name because, inside the class, the bare name means the getter. For localShipping the
// getter returns icon::glyph(icon::localShipping), the text U+E558. The `public:` is needed
// because Q_OBJECT leaves the class in a private section, and without it C++ callers could not use
// the getters. CONSTANT fits since the text cannot change, so QML bindings need no notify signal.
// moc expands macros itself, which is how it finds these properties.
#define VELORA_ICON_PROPERTY(name, ligature, codepoint)                                                      \
    Q_PROPERTY(QString name READ name CONSTANT)                                                              \
public:                                                                                                      \
    static QString name()                                                                                    \
    {                                                                                                        \
        return icon::glyph(icon::name);                                                                      \
    }

// The glyphs by name for QML: Text { font.family: "Material Icons"; text: Icons.localShipping }
class MaterialIcons : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Icons)
    QML_SINGLETON
    VELORA_MATERIAL_ICONS(VELORA_ICON_PROPERTY)

public:
    using QObject::QObject;

    // The family that the glyph texts need, for C++ code that sets up a font. It is a plain static
    // function, neither a property nor invokable, so QML does not see it and names the family
    // itself, as in the example above the class. The two spellings have to stay the same, and both
    // have to match the family name of the installed font, or the codepoints are looked up in some
    // other font.
    static QString fontFamily() { return QStringLiteral("Material Icons"); }
};

#undef VELORA_ICON_PROPERTY
