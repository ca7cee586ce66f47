import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// E-mail and password, checked when the button is pressed, and only then: Enter in a field does
// not submit (Tab reaches the button, which Space or Enter presses). Signs in through
// AuthService. A focus scope, so that the screen's focus starts in the e-mail.
FocusScope {
    id: screen

    signal signedIn

    objectName: "loginScreen"
    focus: true

    LoginScreenState {
        id: state
        onSignedIn: screen.signedIn()
    }

    Flickable {
        id: flick

        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, form.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form

            width: Math.min(500, flick.width - 48)
            x: (flick.width - width) / 2
            y: Math.max(24, (flick.height - implicitHeight) / 2)
            spacing: 0

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 100
                implicitHeight: 100
                radius: 20
                color: MyApp.brandColor

                Text {
                    anchors.centerIn: parent
                    text: Icons.dashboard
                    font.family: MyApp.iconFontFamily
                    font.pixelSize: 50
                    color: "white"
                }
            }

            ReadableText {
                Layout.topMargin: 24
                Layout.fillWidth: true
                text: "Panel de Administración"
                font.pixelSize: 32
                font.bold: true
                color: Theme.onSurface
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
            }

            ReadableText {
                Layout.topMargin: 8
                Layout.fillWidth: true
                text: "Inicia sesión para continuar"
                font.pixelSize: 16
                color: Colors.grey
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            OutlinedTextField {
                id: email

                objectName: "emailField"
                Layout.topMargin: 48
                Layout.fillWidth: true
                label: "Correo electrónico"
                leadingIcon: Icons.email
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                errorText: state.emailError
                focus: true
            }

            OutlinedTextField {
                id: password

                objectName: "passwordField"
                Layout.topMargin: 16
                Layout.fillWidth: true
                label: "Contraseña"
                leadingIcon: Icons.lockOutline
                echoMode: state.passwordHidden ? TextInput.Password : TextInput.Normal
                inputMethodHints: Qt.ImhHiddenText | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                trailingIcon: state.passwordHidden ? Icons.visibilityOff : Icons.visibility
                trailingLabel: state.passwordHidden ? "Mostrar contraseña" : "Ocultar contraseña"
                errorText: state.passwordError
                onTrailingClicked: state.togglePasswordHidden()
            }

            FilledButton {
                id: submit

                objectName: "loginButton"
                Layout.topMargin: 24
                Layout.fillWidth: true
                implicitHeight: 56
                radius: 12
                enabled: !state.loading
                busy: state.loading
                spinnerName: "loginSpinner"
                text: "Iniciar Sesión"
                font.pixelSize: 16
                // The weight itself, so that it takes the place of the shared button's.
                font.weight: Font.Bold
                onClicked: state.login(email.text, password.text)
            }
        }
    }
}
