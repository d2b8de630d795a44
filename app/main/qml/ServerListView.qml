import QtQuick
import QtQuick.Controls

// The server list page: back arrow, title and refresh; one row per server, the held one marked.
// It closes through the navigator: with the tapped server, or with nothing on the back arrow.
Rectangle {
    id: page
    objectName: "serverListView"

    // The server the main screen holds (the list state marks it).
    property var initialServer
    required property QtObject listState
    required property QtObject navigator
    required property QtObject l10n
    required property url assets

    color: "white"

    // The list's state lives as long as the page.
    ScreenLog { id: screenLog }
    Component.onCompleted: Qt.callLater(() => console.info(screenLog, "page: server list"))
    Component.onDestruction: {
        console.info(screenLog, "page: server list closed")
        listState.release()
    }

    Rectangle {
        id: topBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        color: "white"

        // A left-pointing chevron of two strokes meeting at its tip.
        Item {
            objectName: "backButton"
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            width: 24
            height: 24
            Accessible.role: Accessible.Button
            Accessible.name: "Back"
            Repeater {
                model: [-45, 45]
                Rectangle {
                    required property real modelData
                    x: 8
                    y: 11
                    width: 10
                    height: 2
                    radius: 1
                    antialiasing: true
                    color: "#191919"
                    transformOrigin: Item.Left
                    rotation: modelData
                }
            }
            MouseArea { anchors.fill: parent; anchors.margins: -10; onClicked: page.navigator.pop() }
        }

        Text {
            objectName: "listTitle"
            anchors { left: parent.left; leftMargin: 48; verticalCenter: parent.verticalCenter }
            text: page.l10n.selectServer
            font.pixelSize: 18
            font.family: "Poppins"
            color: "#191919"
        }

        // While a fresh list is fetched the rows shown are the last list, and stay tappable.
        BusyIndicator {
            objectName: "listProgress"
            anchors { right: parent.right; rightMargin: 48; verticalCenter: parent.verticalCenter }
            width: 18
            height: 18
            padding: 0
            running: page.listState.loading && Window.window !== null && Window.window.visible
            visible: running
        }

        Text {
            objectName: "refreshButton"
            anchors { right: parent.right; rightMargin: 18; verticalCenter: parent.verticalCenter }
            text: "⟳"
            font.pixelSize: 22
            color: "#191919"
            Accessible.role: Accessible.Button
            Accessible.name: "Refresh"
            MouseArea { anchors.fill: parent; anchors.margins: -10; onClicked: page.listState.refresh() }
        }
    }

    ListView {
        id: list
        objectName: "serverList"
        anchors { left: parent.left; right: parent.right; top: topBar.bottom; bottom: parent.bottom
                  leftMargin: 16; rightMargin: 16 }
        clip: true
        spacing: 10
        model: page.listState.serverList

        delegate: Rectangle {
            id: row
            required property var modelData
            required property int index
            objectName: "serverRow" + index
            width: list.width
            height: 60
            radius: 30
            color: modelData.isSelected ? "white" : "#EEEEEE"
            border.color: modelData.isSelected ? "#0C73EF" : "transparent"
            border.width: modelData.isSelected ? 1 : 0
            Accessible.role: Accessible.Button
            Accessible.name: label.text

            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: "#0C73EF"
                opacity: hover.containsMouse ? 0.1 : 0
            }

            Rectangle {
                id: flagFrame
                anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
                width: 32
                height: 24
                color: "transparent"
                border.color: row.modelData.isSelected ? "#8D8D8D" : "transparent"
                border.width: 0.3
                Image {
                    objectName: "rowFlag"
                    anchors.fill: parent
                    anchors.margins: 1
                    source: page.assets + "icons/flags/png/" + row.modelData.countryCode.toLowerCase() + ".png"
                    fillMode: Image.PreserveAspectCrop
                    smooth: true
                }
            }

            Text {
                id: label
                objectName: "rowLabel"
                anchors { left: flagFrame.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
                text: row.modelData.countryCode.toUpperCase() + "-" + row.modelData.serverName
                font.pixelSize: 16
                font.family: "Poppins"
                color: row.modelData.isSelected ? "#0C73EF" : "#191919"
            }

            StateIcon {
                anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                bars: page.listState.barsFor(row.modelData.state)
            }

            MouseArea {
                id: hover
                anchors.fill: parent
                hoverEnabled: true
                onClicked: page.navigator.pop(page.listState.tap(row.index))
            }
        }
    }
}
