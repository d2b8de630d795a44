import QtQuick

// A page opened above the main screen that closes with a server (the one the test hands it)
// or with nothing (its back arrow).
Rectangle {
    id: page
    objectName: "testPage"

    required property var initialServer
    required property QtObject navigator
    property var pickedServer

    color: "#eef2f7"

    Text {
        objectName: "initialServerLabel"
        anchors.centerIn: parent
        text: page.initialServer ? page.initialServer.serverName : ""
    }

    Rectangle {
        objectName: "backArrow"
        width: 48
        height: 48
        color: "#c9d2de"
        Accessible.role: Accessible.Button
        Accessible.name: "Back"
        MouseArea {
            anchors.fill: parent
            onClicked: page.navigator.pop()
        }
    }

    Rectangle {
        objectName: "pickButton"
        anchors.right: parent.right
        width: 48
        height: 48
        color: "#8fa3bf"
        Accessible.role: Accessible.Button
        Accessible.name: "Pick"
        MouseArea {
            anchors.fill: parent
            onClicked: page.navigator.pop(page.pickedServer)
        }
    }
}
