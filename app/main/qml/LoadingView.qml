import QtQuick
import QtQuick.Controls

// Shown while the first server list is fetched.
Row {
    objectName: "loadingView"

    required property QtObject l10n
    // False when nothing is under way any more (a failed load waits behind its dialog).
    property bool animating: true

    spacing: 10

    ScreenLog { id: screenLog }
    // The category has its name only once the view is complete (see ConnectionView).
    property bool logReady: false
    onVisibleChanged: if (logReady && visible) console.info(screenLog, "loading")
    Component.onCompleted: Qt.callLater(() => {
        logReady = true
        if (visible) console.info(screenLog, "loading")
    })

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
        // Nothing animates while the window is hidden or nothing is under way.
        running: parent.animating && Window.window !== null && Window.window.visible
        // The style keeps drawing a stopped indicator; hide it so that nothing ticks.
        visible: running
    }
}
