// The icon glyphs against the installed Material Icons font and its codepoint list, and the icon and
// colour names as QML reads them.

#include "app/home_section.h"
#include "common/material_icons.h"
#include "common/palette.h"

#include <QFile>
#include <QHash>
#include <QMetaProperty>
#include <QRawFont>
#include <QRegularExpression>
#include <QTest>

namespace {

// Checks the icon table against two outside sources, the codepoint list of the installed font
// package and the font file itself. The table comes from the VELORA_MATERIAL_ICONS macro through
// iconEntries(), which two of the tests share. The icon and colour names are read through the
// meta-object, as QML does, so a missing property shows up here. The home sections are checked
// against the outlined or filled font they select.
const QString iconFontDir = QStringLiteral("/usr/share/fonts-material-design-icons-iconfont");
const QString iconFontFile =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");

struct IconEntry {
    const char *name;
    QString ligature;
    char16_t codepoint;
};

const QList<IconEntry> &iconEntries()
{
// The list macro applies this one to each icon, so a new icon is tested without a change here.
// #name turns the identifier into the property name as text.
#define VELORA_ICON_ENTRY(name, ligature, codepoint) IconEntry{#name, QStringLiteral(ligature), codepoint},
    static const QList<IconEntry> entries{VELORA_MATERIAL_ICONS(VELORA_ICON_ENTRY)};
#undef VELORA_ICON_ENTRY
    return entries;
}

// "local_shipping": e558, … as the font package lists them.
QHash<QString, char16_t> publishedCodepoints()
{
    QHash<QString, char16_t> codepoints;
    QFile file(iconFontDir + QStringLiteral("/scss/_variables.scss"));
    // An unreadable file gives an empty hash, which the caller reports as a missing list.
    if (!file.open(QIODevice::ReadOnly))
        return codepoints;
    // Captures the quoted name and the hexadecimal digits after the colon: "local_shipping": e558
    // is stored as local_shipping with 0xE558.
    static const QRegularExpression entry(QStringLiteral("\"([a-z0-9_]+)\":\\s*([0-9a-f]+)"));
    const QString text = QString::fromUtf8(file.readAll());
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        codepoints.insert(match.captured(1), char16_t(match.captured(2).toUInt(nullptr, 16)));
    }
    return codepoints;
}

} // namespace

class ThemeValuesTest : public QObject {
    Q_OBJECT

private slots:
    void iconsMatchTheFontsCodepoints();
    void iconsAreReadableByName();
    void homeSectionGlyphsExistInTheirFonts();
    void coloursAreReadableByName();
};

void ThemeValuesTest::iconsMatchTheFontsCodepoints()
{
    const auto published = publishedCodepoints();
    QVERIFY2(!published.isEmpty(), "the font package's codepoint list is missing");
    QRawFont font(iconFontFile, 24);
    QVERIFY(font.isValid());
    QCOMPARE(font.familyName(), MaterialIcons::fontFamily());

    for (const auto &entry : iconEntries()) {
        // Checked first because value() returns 0 for an unknown name, which would look like a
        // wrong codepoint.
        QVERIFY2(published.contains(entry.ligature), entry.name);
        QCOMPARE(entry.codepoint, published.value(entry.ligature));
        QVERIFY2(font.supportsCharacter(QChar(entry.codepoint)), entry.name);
    }
}

void ThemeValuesTest::iconsAreReadableByName()
{
    MaterialIcons icons;
    const QMetaObject *meta = icons.metaObject();
    // propertyOffset() leaves out the properties inherited from QObject. Equal counts, together
    // with the lookups below, mean that no icon property lacks a table entry.
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), iconEntries().size());
    for (const auto &entry : iconEntries()) {
        const int index = meta->indexOfProperty(entry.name);
        QVERIFY2(index >= 0, entry.name);
        QCOMPARE(meta->property(index).read(&icons).toString(), QString(QChar(entry.codepoint)));
    }
}

// A glyph missing from the font it is drawn from shows as an empty box in the rail.
void ThemeValuesTest::homeSectionGlyphsExistInTheirFonts()
{
    // The outlined font comes from the application's resources, the filled one from the system.
    QFile outlinedFile(QStringLiteral(":/Velora/assets/fonts/MaterialIconsOutlined-Regular.woff"));
    QVERIFY(outlinedFile.open(QIODevice::ReadOnly));
    QRawFont outlined(outlinedFile.readAll(), 24);
    QVERIFY(outlined.isValid());
    QCOMPARE(outlined.familyName(), QStringLiteral("Material Icons Outlined"));
    QRawFont filled(iconFontFile, 24);
    QVERIFY(filled.isValid());

    // The normal and the selected icon choose their font separately, so one section can use both.
    for (const HomeSection &section : homeSections()) {
        const QRawFont &iconFont = section.iconOutlined ? outlined : filled;
        const QRawFont &selectedFont = section.selectedIconOutlined ? outlined : filled;
        QVERIFY2(iconFont.supportsCharacter(QChar(section.icon)), qPrintable(section.railLabel));
        QVERIFY2(selectedFont.supportsCharacter(QChar(section.selectedIcon)), qPrintable(section.railLabel));
    }
}

void ThemeValuesTest::coloursAreReadableByName()
{
    Palette colours;
    const QMetaObject *meta = colours.metaObject();
    // The brand colour is compared with literal components, so a changed constant fails here,
    // whereas amber700 follows its palette constant.
    QCOMPARE(meta->property(meta->indexOfProperty("brand")).read(&colours).value<QColor>(),
             QColor(0x12, 0x8C, 0x7E));
    QCOMPARE(meta->property(meta->indexOfProperty("amber700")).read(&colours).value<QColor>(),
             QColor::fromRgba(palette::amber700));
}

QTEST_MAIN(ThemeValuesTest)
#include "theme_values_test.moc"
