import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// The bot control section ("Bot Manager"): its own title bar, then the busy ring or the cards:
// the bot's status, the on/off button and reload, the response types, and the phone lists.
// What to ask the bot server and what to show is decided by BotControlScreenState; this file
// lays it out.
Item {
    id: screen

    // What the section may use of the console, handed over by whoever shows it.
    required property SectionContext context

    objectName: "BotControlScreen"
    Accessible.role: Accessible.Pane
    Accessible.name: "Control del Bot"

    BotControlScreenState {
        id: bot

        objectName: "botControlState"
        context: screen.context
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "titleBar"
            Layout.fillWidth: true
            implicitHeight: 56
            color: Theme.surface

            Label {
                objectName: "title"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 32)
                text: "🤖 Control del Bot"
                font.pixelSize: 22
                color: Theme.onSurface
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            DotRingIndicator {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                visible: bot.loading
                color: Colors.teal
            }

            PullToRefresh {
                target: page
                onRefresh: bot.loadSettings()
            }

            Flickable {
                id: page

                objectName: "botPage"
                anchors.fill: parent
                visible: !bot.loading
                clip: true
                contentWidth: width
                contentHeight: cards.implicitHeight + 32
                boundsBehavior: Flickable.DragOverBounds
                Accessible.role: Accessible.Pane
                Accessible.name: "Control del Bot"
                ScrollBar.vertical: ScrollBar {}

                Connections {
                    target: screen.Window.window
                    function onActiveFocusItemChanged() {
                        // Keeps the control that took the keyboard focus in view.
                        Scrolling.reveal(page, screen.Window.activeFocusItem, 16);
                    }
                }

                ColumnLayout {
                    id: cards

                    x: 16
                    y: 16
                    width: page.width - 32
                    spacing: 24

                    BotCard {
                        objectName: "statusCard"
                        Layout.fillWidth: true
                        title: "Estado del Bot"
                        gap: 12

                        trailing: Rectangle {
                            objectName: "connectionBadge"
                            implicitWidth: connection.implicitWidth + 24
                            implicitHeight: connection.implicitHeight + 12
                            radius: 20
                            color: bot.connectionColor

                            Label {
                                id: connection

                                objectName: "connectionText"
                                anchors.centerIn: parent
                                textFormat: Text.PlainText
                                text: bot.connectionText
                                color: "white"
                                font.bold: true
                                font.pixelSize: 14
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }

                        BotInfoRow {
                            objectName: "phoneRow"
                            label: "📱 Número"
                            value: bot.phoneNumberText
                        }

                        BotInfoRow {
                            objectName: "messagesRow"
                            label: "💬 Mensajes procesados"
                            value: bot.messagesProcessedText
                        }

                        BotInfoRow {
                            objectName: "attemptsRow"
                            label: "🔌 Intentos de conexión"
                            value: bot.connectionAttemptsText
                        }
                    }

                    BotCard {
                        objectName: "mainControlCard"
                        Layout.fillWidth: true
                        title: "Control Principal"

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 0

                            Item {
                                Layout.fillWidth: true
                            }

                            FilledButton {
                                objectName: "toggleButton"
                                text: bot.toggleText
                                glyph: Icons.powerSettingsNew
                                fill: bot.toggleColor
                                leftPadding: 20
                                rightPadding: 20
                                topPadding: 12
                                bottomPadding: 12
                                onClicked: bot.toggleBot()
                            }

                            Item {
                                Layout.fillWidth: true
                            }

                            FilledButton {
                                objectName: "reloadButton"
                                text: "Recargar"
                                glyph: Icons.refresh
                                fill: Colors.blue
                                onClicked: bot.loadSettings()
                            }

                            Item {
                                Layout.fillWidth: true
                            }
                        }
                    }

                    BotCard {
                        objectName: "responseTypesCard"
                        Layout.fillWidth: true
                        title: "Tipos de Respuesta"

                        BotSwitchRow {
                            objectName: "contactsSwitch"
                            title: "Responder a Contactos"
                            subtitle: "Números guardados en WhatsApp"
                            switchedOn: bot.respondToContacts
                            onFlipped: switchedOn => bot.setRespondToContacts(switchedOn)
                        }

                        BotSwitchRow {
                            objectName: "nonContactsSwitch"
                            title: "Responder a No-Contactos"
                            subtitle: "Números desconocidos"
                            switchedOn: bot.respondToNonContacts
                            onFlipped: switchedOn => bot.setRespondToNonContacts(switchedOn)
                        }

                        BotSwitchRow {
                            objectName: "groupsSwitch"
                            title: "Responder a Grupos"
                            subtitle: "Mensajes en chats de grupo"
                            switchedOn: bot.respondToGroups
                            onFlipped: switchedOn => bot.setRespondToGroups(switchedOn)
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0

                        BotCard {
                            objectName: "manageNumbersCard"
                            Layout.fillWidth: true
                            title: "Gestionar Números"

                            OutlinedTextField {
                                objectName: "phoneField"
                                Layout.fillWidth: true
                                label: "Ingresa número sin +"
                                leadingIcon: Icons.phone
                                inputMethodHints: Qt.ImhDialableCharactersOnly
                                text: bot.phoneNumber
                                onTextChanged: bot.phoneNumber = text
                            }

                            RowLayout {
                                Layout.fillWidth: true
                                Layout.topMargin: 16
                                spacing: 12

                                FilledButton {
                                    objectName: "whitelistAddButton"
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    text: "Lista Blanca"
                                    glyph: Icons.add
                                    fill: Colors.green
                                    onClicked: bot.addToWhitelist()
                                }

                                FilledButton {
                                    objectName: "blacklistAddButton"
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    text: "Lista Negra"
                                    glyph: Icons.block
                                    fill: Colors.red
                                    onClicked: bot.addToBlacklist()
                                }
                            }
                        }

                        BotPhoneListCard {
                            objectName: "whitelistCard"
                            visible: bot.whitelist.length > 0
                            Layout.fillWidth: true
                            Layout.topMargin: 16
                            title: "✅ Lista Blanca"
                            listName: "lista blanca"
                            colour: Colors.green
                            numbers: bot.whitelist
                            onRemoveRequested: number => bot.removeFromWhitelist(number)
                        }

                        BotPhoneListCard {
                            objectName: "blacklistCard"
                            visible: bot.blacklist.length > 0
                            Layout.fillWidth: true
                            Layout.topMargin: 16
                            title: "❌ Lista Negra"
                            listName: "lista negra"
                            colour: Colors.red
                            numbers: bot.blacklist
                            onRemoveRequested: number => bot.removeFromBlacklist(number)
                        }
                    }
                }
            }
        }
    }
}
