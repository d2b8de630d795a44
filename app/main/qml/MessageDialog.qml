import QtQuick
import QtQuick.Controls

// A modal message above the whole application: title, text and one button. A click on the
// dimmed surround closes it without the button's effect.
Popup {
    id: dialog
    objectName: "messageDialog"

    required property string title
    required property string message
    required property string buttonText
    signal buttonPressed()
    signal dismissed()

    anchors.centerIn: Overlay.overlay
    width: 300
    modal: true
    dim: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    padding: 24
    onClosed: {
        console.info(screenLog, "dialog closed")
        dismissed()
    }

    ScreenLog { id: screenLog }
    // What the open dialog says; the next dialog of a stack shows without a new opening.
    readonly property string shownText: opened && (title !== "" || message !== "")
                                        ? title + " | " + message : ""
    property string loggedText: ""
    // Title and message change one after the other: log once both have.
    onShownTextChanged: Qt.callLater(logShownText)
    function logShownText() {
        if (shownText !== "" && shownText !== loggedText)
            console.info(screenLog, "dialog: " + shownText)
        loggedText = shownText
    }

    background: Rectangle { radius: 14; color: "white" }
    // The surround is dimmed enough to read as out of reach.
    Overlay.modal: Rectangle { color: "#66000000" }

    contentItem: Column {
        spacing: 14
        Text {
            objectName: "dialogTitle"
            width: parent.width
            text: dialog.title
            font.pixelSize: 18
            font.bold: true
            wrapMode: Text.Wrap
            color: "#1d1d1f"
        }
        Text {
            objectName: "dialogMessage"
            width: parent.width
            text: dialog.message
            font.pixelSize: 14
            wrapMode: Text.Wrap
            color: "#4a4f57"
        }
        Button {
            id: button
            objectName: "dialogButton"
            anchors.right: parent.right
            text: dialog.buttonText
            Accessible.name: dialog.buttonText
            onClicked: dialog.buttonPressed()
            leftPadding: 22
            rightPadding: 22
            topPadding: 8
            bottomPadding: 8
            background: Rectangle {
                radius: height / 2
                color: button.down ? "#128f83" : "#17b3a3"
            }
            contentItem: Text {
                text: button.text
                font.pixelSize: 14
                font.bold: true
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
