pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velora

// The actions of one account, always in this order: role, password, switch off or on, and
// after a line, delete.
Menu {
    id: menu

    // The account is switched off: its third entry switches it on.
    property bool disabled: false

    signal editRoleChosen
    signal editPasswordChosen
    signal toggleStatusChosen
    signal deleteChosen

    // The entry chosen is reported once the menu has gone, so that the dialog it opens keeps
    // the focus the closing menu would otherwise hand back to the card.
    property var chosen: null

    background: MenuSurface {}

    function choose(report) {
        chosen = report
    }

    onClosed: {
        const report = chosen
        chosen = null
        if (report)
            report()
    }

    UserMenuItem {
        objectName: "editRoleItem"
        text: "Cambiar rol"
        symbol: Icons.edit
        symbolColor: Colors.blue
        onTriggered: menu.choose(menu.editRoleChosen)
    }

    UserMenuItem {
        objectName: "editPasswordItem"
        text: "Cambiar contraseña"
        symbol: Icons.lock
        symbolColor: Colors.orange
        onTriggered: menu.choose(menu.editPasswordChosen)
    }

    UserMenuItem {
        objectName: "toggleStatusItem"
        text: menu.disabled ? "Habilitar" : "Deshabilitar"
        symbol: menu.disabled ? Icons.checkCircle : Icons.block
        symbolColor: menu.disabled ? Colors.green : Colors.red
        onTriggered: menu.choose(menu.toggleStatusChosen)
    }

    MenuSeparator {}

    UserMenuItem {
        objectName: "deleteItem"
        text: "Eliminar"
        symbol: Icons.deleteIcon
        symbolColor: Colors.red
        onTriggered: menu.choose(menu.deleteChosen)
    }
}
