import QtQuick

// The window's own title bar: drag it to move the frameless window; the cross hides the window
// (the program keeps running in the notification area).
Rectangle {
    id: bar
    objectName: "titleBar"

    required property QtObject appWindow

    height: appWindow.titleBarHeight
    color: "white"

    MouseArea {
        anchors.fill: parent
        onPressed: bar.appWindow.startSystemMove()
    }

    Item {
        id: closeButton
        objectName: "closeButton"
        Accessible.role: Accessible.Button
        Accessible.name: "Close"
        width: bar.height
        height: bar.height
        anchors.right: parent.right

        Repeater {
            model: [45, -45]
            Rectangle {
                required property int modelData
                anchors.centerIn: parent
                width: 14
                height: 1.5
                color: "black"
                rotation: modelData
                antialiasing: true
            }
        }

        MouseArea {
            anchors.fill: parent
            onClicked: bar.appWindow.hide()
        }
    }
}
