import QtQuick

Rectangle {
    width: 400
    height: 600
    color: "white"
    Text { anchors.centerIn: parent; text: "Fetching the server list"; font.pixelSize: 20 }
}
