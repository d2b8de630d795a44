import QtQuick
import QtQuick.Controls

// Shown while the first server list is fetched.
Row {
    objectName: "loadingView"

    required property QtObject l10n

    spacing: 10

    Text {
        objectName: "loadingText"
        anchors.verticalCenter: parent.verticalCenter
        text: parent.l10n.fetchingServerList
        font.pixelSize: 20
        font.bold: true
        color: "#1d1d1f"
    }

    BusyIndicator {
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        padding: 0
        // Nothing animates while the window is hidden.
        running: Window.window !== null && Window.window.visible
    }
}
