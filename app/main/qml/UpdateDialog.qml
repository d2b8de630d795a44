import QtQuick
import QtQuick.Controls

// Offers the newer version's download page: "Yes" opens it, "No" or a click beside closes.
Popup {
    id: dialog
    objectName: "updateDialog"

    required property QtObject updateCheck

    visible: updateCheck.offered
    anchors.centerIn: Overlay.overlay
    width: 300
    modal: true
    dim: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    padding: 24
    onClosed: updateCheck.decline()

    ScreenLog { id: screenLog }
    onOpened: console.info(screenLog, "update dialog: " + updateCheck.title)

    background: Rectangle { radius: 14; color: "white" }

    contentItem: Column {
        spacing: 14
        Text {
            objectName: "updateTitle"
            width: parent.width
            text: dialog.updateCheck.title
            font.pixelSize: 18
            font.bold: true
            color: "#1d1d1f"
        }
        Text {
            objectName: "updateQuestion"
            width: parent.width
            text: dialog.updateCheck.question
            font.pixelSize: 14
            wrapMode: Text.Wrap
            color: "#4a4f57"
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "updateYes"
                text: "Yes"
                Accessible.name: "Yes"
                onClicked: dialog.updateCheck.accept()
            }
            Button {
                objectName: "updateNo"
                text: "No"
                Accessible.name: "No"
                onClicked: dialog.updateCheck.decline()
            }
        }
    }
}
