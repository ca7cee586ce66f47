import QtQuick

// A text that a screen reader reads with the words the eye sees. Qt 6.4 offers a plain Text to
// assistive technology only once it has a role and a name; a heading sets its role to Heading.
Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
